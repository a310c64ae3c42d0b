// Chain jobs whose filters may run a tile at a time: neighbours that say so go through the
// picture together, with the same pixels as one after another, and the others still step.
#include "PeltaTestFilters.h"
#include "PeltaTestSupport.h"

#include <Pelta/IPeltaFilterChain.h>

#include <cstring>

namespace {

using namespace pelta_test;

constexpr int kTilesRgb = 0x08060201;

void SwapRedAndBlue(std::uint8_t* pixels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) std::swap(pixels[i * 3], pixels[i * 3 + 2]);
}

// A picture in which every byte tells where it is, so a tile out of place shows.
std::vector<std::uint8_t> Pattern(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    return pixels;
}

using TileStep = std::pair<int, int>;

// Steps until done == total, through one failure at most when `failures` may take it.
std::vector<TileStep> StepTilesToTheEnd(IPeltaFilter* chain, PeltaJobHandle job, int* failures = nullptr) {
    std::vector<TileStep> steps;
    for (int done = 0, total = 1; done < total && steps.size() < 100000;) {
        const std::vector<ChainEntry> failure = Entries(chain->StepJob(job, &done, &total));
        if (!failure.empty() && failures) {
            ++*failures;
            done = 0;
            total = 1;
            continue;
        }
        EXPECT_TRUE(failure.empty());
        steps.emplace_back(done, total);
    }
    return steps;
}

int Calls(const CallLog& log, const std::string& call) {
    return static_cast<int>(std::count(log.calls.begin(), log.calls.end(), call));
}

class PeltaChainTiles : public ::testing::Test {
protected:
    // 2 MiB at 64 KiB blocks: tiles of 147 x 147, and a 1000 x 700 picture beyond the budget.
    TempFolder folder;
    Released<IPeltaManager> manager{MakeManager(folder, 2, 65536)};
    CallLog log;

    struct FilterSpec {
        const char* name;
        PixelOperation operation;
        bool tileByTile;
    };

    // A chain of these filters; the filters themselves stay in `filters`.
    IPeltaFilterChain* ChainOf(const std::vector<FilterSpec>& specs,
                               std::vector<std::unique_ptr<TileClientFilter>>& filters) {
        IPeltaFilterChain* chain = nullptr;
        EXPECT_TRUE(Entries(manager->CreateFilterChain(&chain)).empty());
        for (const FilterSpec& spec : specs) {
            filters.push_back(std::make_unique<TileClientFilter>(spec.name, spec.operation, &log));
            filters.back()->tileByTile = spec.tileByTile;
            filters.back()->bandRows = 100;
            EXPECT_TRUE(Entries(chain->InsertFilter(filters.back().get(), -1)).empty());
        }
        return chain;
    }

    // Filters "a" (Invert) and "b" (SwapRedAndBlue) stepped, one after the other, into `destination`.
    void ExpectInvertedThenSwappedInTurn(const std::vector<std::uint8_t>& pixels, IPeltaImage* destination) {
        EXPECT_GT(Calls(log, "a:step"), 0);
        EXPECT_GT(Calls(log, "b:step"), 0);
        std::vector<std::uint8_t> expected = pixels;
        Invert(expected.data(), expected.size() / 3);
        SwapRedAndBlue(expected.data(), expected.size() / 3);
        EXPECT_TRUE(AllData(destination) == expected);
    }

    IPeltaImage* SourceOf(const std::vector<std::uint8_t>& pixels, int width, int height) {
        IPeltaImage* image = MakeImage(manager.get(), 0, kTilesRgb, width, height);
        const PeltaRect all{0, 0, width, height};
        EXPECT_TRUE(Entries(image->WriteData(pixels.data(), width * 3, &all)).empty());
        return image;
    }
};

TEST_F(PeltaChainTiles, FiltersThatSaySoRunTogetherWithTheSamePixels) {
    struct Case {
        const char* name;
        std::vector<FilterSpec> filters;
    };
    const Case cases[] = {
        {"two", {{"a", Invert, true}, {"b", Grey, true}}},
        {"three", {{"a", SwapRedAndBlue, true}, {"b", Grey, true}, {"c", Invert, true}}},
        {"four", {{"a", Grey, true}, {"b", Invert, true}, {"c", SwapRedAndBlue, true}, {"d", Invert, true}}},
        {"a stepping one between",
         {{"a", Invert, true}, {"b", SwapRedAndBlue, false}, {"c", Grey, true}, {"d", Invert, true}}},
        {"stepping ones around",
         {{"a", SwapRedAndBlue, false},
          {"b", Invert, true},
          {"c", Grey, true},
          {"d", Invert, false},
          {"e", SwapRedAndBlue, true}}},
        {"none side by side", {{"a", Invert, true}, {"b", Grey, false}, {"c", SwapRedAndBlue, true}}},
    };
    const std::pair<int, int> sizes[] = {{1, 1}, {147, 147}, {300, 200}, {1000, 700}};
    for (const auto& [width, height] : sizes) {
        const std::vector<std::uint8_t> pixels = Pattern(width, height);
        Released<IPeltaImage> source(SourceOf(pixels, width, height));
        for (const Case& chainCase : cases) {
            SCOPED_TRACE(std::string(chainCase.name) + " at " + std::to_string(width) + " x " +
                         std::to_string(height));
            log = CallLog{};
            std::vector<std::unique_ptr<TileClientFilter>> filters;
            Released<IPeltaFilterChain> chain(ChainOf(chainCase.filters, filters));
            std::vector<std::uint8_t> expected = pixels;
            for (const FilterSpec& spec : chainCase.filters)
                spec.operation(expected.data(), expected.size() / 3);
            Released<IPeltaImage> destination;
            ASSERT_TRUE(Entries(manager->CreateImage(&destination.object, 0)).empty());

            IPeltaDataSource* sources[] = {source.get()};
            PeltaJobHandle job = 0;
            ASSERT_TRUE(Entries(chain->BeginJob(&job, sources, 1, destination.get())).empty());
            const std::vector<TileStep> steps = StepTilesToTheEnd(chain.get(), job);
            ASSERT_TRUE(Entries(chain->EndJob(job)).empty());
            EXPECT_TRUE(AllData(destination.get()) == expected);

            // Progress, as a fraction of the whole job, goes up and ends at 0 of 0.
            ASSERT_FALSE(steps.empty());
            EXPECT_EQ(steps.back(), TileStep(0, 0));
            for (std::size_t i = 1; i + 1 < steps.size(); ++i) {
                EXPECT_LT(steps[i].first, steps[i].second);
                EXPECT_GT(static_cast<long long>(steps[i].first) * steps[i - 1].second,
                          static_cast<long long>(steps[i - 1].first) * steps[i].second);
            }

            // A filter among the first ones that say so fills tiles and never steps; the rest step.
            const std::size_t n = chainCase.filters.size();
            for (std::size_t i = 0; i < n; ++i) {
                // Only the first filters of a job run together.
                std::size_t leading = 0;
                while (leading < n && chainCase.filters[leading].tileByTile) ++leading;
                const bool together = leading >= 2 && i < leading;
                const std::string name = chainCase.filters[i].name;
                EXPECT_EQ(Calls(log, name + ":step") > 0, !together) << name;
                EXPECT_EQ(Calls(log, name + ":tile") > 0, together) << name;
                EXPECT_EQ(Calls(log, name + ":begin"), 1) << name;
                EXPECT_EQ(Calls(log, name + ":end"), 1) << name;
            }
        }
    }
}

// Counts the blocks written to and read from swap for each image's tiles.
class SwapTraffic : public IPeltaStatusObserver {
public:
    IPeltaError* Notify(IPeltaManager*, int message, IPeltaTile* tile, void*, int) override {
        if (!tile) return nullptr;
        if (message >= kPeltaSwapWrittenAtEnd && message <= kPeltaSwapRewritten) ++written[tile->GetSource()];
        if (message == kPeltaSwapRead) ++read[tile->GetSource()];
        return nullptr;
    }
    std::map<const IPeltaDataSource*, int> written;
    std::map<const IPeltaDataSource*, int> read;
};

// Three filters over a picture beyond the budget pass through it once: the source comes back
// from swap once, and neither the intermediate image nor the destination is read back.
TEST_F(PeltaChainTiles, ThreeFiltersTogetherSwapThePictureOnce) {
    constexpr int kWidth = 1000;
    constexpr int kHeight = 700;
    const std::vector<std::uint8_t> pixels = Pattern(kWidth, kHeight);
    Released<IPeltaImage> source(SourceOf(pixels, kWidth, kHeight));
    std::vector<std::unique_ptr<TileClientFilter>> filters;
    Released<IPeltaFilterChain> chain(
        ChainOf({{"a", Invert, true}, {"b", SwapRedAndBlue, true}, {"c", Grey, true}}, filters));
    Released<IPeltaImage> destination;
    ASSERT_TRUE(Entries(manager->CreateImage(&destination.object, 0)).empty());
    SwapTraffic traffic;
    ASSERT_TRUE(Entries(manager->SetObserver(&traffic)).empty());
    IPeltaDataSource* sources[] = {source.get()};
    ASSERT_TRUE(Entries(chain->Run(sources, 1, destination.get())).empty());
    ASSERT_TRUE(Entries(manager->SetObserver(nullptr)).empty());

    const int tiles = ((kWidth + 146) / 147) * ((kHeight + 146) / 147);
    EXPECT_GT(traffic.read[source.get()], 0) << "the budget holds less than the pictures";
    EXPECT_LE(traffic.read[source.get()], tiles);
    EXPECT_EQ(traffic.read[destination.get()], 0);
    int intermediateWrites = 0;
    int intermediateReads = 0;
    for (const auto& [image, count] : traffic.written)
        if (image != source.get() && image != destination.get()) intermediateWrites += count;
    for (const auto& [image, count] : traffic.read)
        if (image != source.get() && image != destination.get()) intermediateReads += count;
    EXPECT_EQ(intermediateWrites, 0);
    EXPECT_EQ(intermediateReads, 0);
    EXPECT_LE(traffic.written[destination.get()], tiles);
    std::vector<std::uint8_t> expected = pixels;
    Invert(expected.data(), expected.size() / 3);
    SwapRedAndBlue(expected.data(), expected.size() / 3);
    Grey(expected.data(), expected.size() / 3);
    EXPECT_TRUE(AllData(destination.get()) == expected);
}

// A tile that fails fails the step; the next step begins the filters again and goes on at that
// tile, and the picture comes out whole. Filters that say so after a stepping one step too: their
// source would be an image they write themselves, so a failed tile could not be tried again.
TEST_F(PeltaChainTiles, AFailedTileIsTriedAgain) {
    constexpr int kWidth = 1000;
    constexpr int kHeight = 700;
    constexpr int kTiles = ((kWidth + 146) / 147) * ((kHeight + 146) / 147);
    constexpr int kNone = -1;
    struct Case {
        const char* name;
        std::vector<FilterSpec> filters;
        std::size_t failing;  // its 9th tile fails
        int failures;
        std::vector<int> tilesBeyondThePicture;  // per filter, its tile calls less kTiles; kNone: none
    };
    const Case cases[] = {
        {"the first three",
         {{"a", Invert, true}, {"b", SwapRedAndBlue, true}, {"c", Grey, true}},
         1,
         1,
         {1, 1, 0}},  // the failed tile again for the first two; the third never got to it
        {"three after a stepping one",
         {{"a", SwapRedAndBlue, false}, {"b", Invert, true}, {"c", SwapRedAndBlue, true}, {"d", Grey, true}},
         3,
         0,
         {kNone, kNone, kNone, kNone}},
    };
    const std::vector<std::uint8_t> pixels = Pattern(kWidth, kHeight);
    Released<IPeltaImage> source(SourceOf(pixels, kWidth, kHeight));
    for (const Case& failCase : cases) {
        SCOPED_TRACE(failCase.name);
        log = CallLog{};
        std::vector<std::unique_ptr<TileClientFilter>> filters;
        Released<IPeltaFilterChain> chain(ChainOf(failCase.filters, filters));
        filters[failCase.failing]->failAtTile = 9;
        Released<IPeltaImage> destination;
        ASSERT_TRUE(Entries(manager->CreateImage(&destination.object, 0)).empty());
        IPeltaDataSource* sources[] = {source.get()};
        PeltaJobHandle job = 0;
        ASSERT_TRUE(Entries(chain->BeginJob(&job, sources, 1, destination.get())).empty());
        int failures = 0;
        StepTilesToTheEnd(chain.get(), job, &failures);
        ASSERT_TRUE(Entries(chain->EndJob(job)).empty());

        EXPECT_EQ(failures, failCase.failures);
        std::vector<std::uint8_t> expected = pixels;
        for (std::size_t i = 0; i < filters.size(); ++i) {
            const std::string name = failCase.filters[i].name;
            const int beyond = failCase.tilesBeyondThePicture[i];
            EXPECT_EQ(Calls(log, name + ":tile"), beyond == kNone ? 0 : kTiles + beyond) << name;
            EXPECT_EQ(Calls(log, name + ":begin"), 1 + failCase.failures) << name;
            EXPECT_EQ(Calls(log, name + ":end"), 1 + failCase.failures) << name;
            failCase.filters[i].operation(expected.data(), expected.size() / 3);
        }
        EXPECT_TRUE(AllData(destination.get()) == expected);
    }
}

// A client filter that gives GetFilterInfo a meaning of its own (here 1: "my ProcessTile paints
// a quick preview") was written for a library that never asks it: it is not asked, and its
// jobs step, so the picture is the filters' own.
class OwnInfoFilter : public ClientFilter {
public:
    using ClientFilter::ClientFilter;

    void GetFilterInfo(int* first, int* second) const override {
        ++infoAsked;
        if (first) *first = 1;
        if (second) *second = 0;
    }
    IPeltaError* ProcessTile(IPeltaTile* tile, IPeltaDataSource**, int, int) override {
        void* data = nullptr;
        if (IPeltaError* failed = tile->LockData(&data, nullptr)) return failed;
        PeltaRect rect{};
        tile->GetRect(&rect);
        std::memset(data, 0x80, static_cast<std::size_t>(tile->GetRowBytes()) * (rect.bottom - rect.top));
        return tile->UnlockData();
    }

    mutable int infoAsked = 0;
};

TEST_F(PeltaChainTiles, AClientFiltersOwnInfoIsNeverAsked) {
    constexpr int kWidth = 300;
    constexpr int kHeight = 200;
    const std::vector<std::uint8_t> pixels = Pattern(kWidth, kHeight);
    Released<IPeltaImage> source(SourceOf(pixels, kWidth, kHeight));
    OwnInfoFilter first("a", Invert, &log);
    OwnInfoFilter second("b", SwapRedAndBlue, &log);
    IPeltaFilterChain* made = nullptr;
    ASSERT_TRUE(Entries(manager->CreateFilterChain(&made)).empty());
    Released<IPeltaFilterChain> chain(made);
    ASSERT_TRUE(Entries(chain->InsertFilter(&first, -1)).empty());
    ASSERT_TRUE(Entries(chain->InsertFilter(&second, -1)).empty());
    Released<IPeltaImage> destination;
    ASSERT_TRUE(Entries(manager->CreateImage(&destination.object, 0)).empty());
    IPeltaDataSource* sources[] = {source.get()};
    ASSERT_TRUE(Entries(chain->Run(sources, 1, destination.get())).empty());

    EXPECT_EQ(first.infoAsked + second.infoAsked, 0);
    ExpectInvertedThenSwappedInTurn(pixels, destination.get());
}

// A destination whose tiles are laid out otherwise (another manager's blocks) cannot go tile
// by tile beside the intermediate image: the filters run one after another.
TEST_F(PeltaChainTiles, OutputsOfOtherTilesRunOneAfterAnother) {
    constexpr int kWidth = 300;
    constexpr int kHeight = 200;
    const std::vector<std::uint8_t> pixels = Pattern(kWidth, kHeight);
    Released<IPeltaImage> source(SourceOf(pixels, kWidth, kHeight));
    std::vector<std::unique_ptr<TileClientFilter>> filters;
    Released<IPeltaFilterChain> chain(ChainOf({{"a", Invert, true}, {"b", SwapRedAndBlue, true}}, filters));
    TempFolder otherFolder;
    Released<IPeltaManager> other{MakeManager(otherFolder, 2, 262144)};
    Released<IPeltaImage> destination;
    ASSERT_TRUE(Entries(other->CreateImage(&destination.object, 0)).empty());
    IPeltaDataSource* sources[] = {source.get()};
    ASSERT_TRUE(Entries(chain->Run(sources, 1, destination.get())).empty());

    EXPECT_EQ(Calls(log, "a:tile") + Calls(log, "b:tile"), 0);
    ExpectInvertedThenSwappedInTurn(pixels, destination.get());
}

}  // namespace
