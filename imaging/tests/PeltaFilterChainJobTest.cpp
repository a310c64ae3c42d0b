// Chain jobs over a real picture: client filters in turn through the intermediate image, the
// Copy filter when none is enabled, progress across filters, failures and new beginnings.
#include "PeltaNetpbm.h"
#include "PeltaTestFilters.h"
#include "PeltaTestSupport.h"

#include <Pelta/IPeltaConnections.h>
#include <Pelta/IPeltaFilterChain.h>

namespace {

using namespace pelta_test;

constexpr int kRgb = 0x08060201;

IPeltaImage* ImageOf(IPeltaManager* manager, int format, int width, int height,
                     const std::vector<std::uint8_t>& pixels, int rowBytes) {
    IPeltaImage* image = MakeImage(manager, 0, format, width, height);
    const PeltaRect all{0, 0, width, height};
    EXPECT_TRUE(Entries(image->WriteData(pixels.data(), rowBytes, &all)).empty());
    return image;
}

// Hears that an image ended (message 6).
class EndListener : public IPeltaDataDestination {
public:
    IPeltaError* ReceiveDataNotification(IPeltaDataSource*, int message, void*) override {
        if (message == kPeltaSourceDestroyed) ++ended;
        return nullptr;
    }
    int ended = 0;
};

using Step = std::pair<int, int>;

// Steps until done == total; every step's progress.
std::vector<Step> StepToTheEnd(IPeltaFilter* filter, PeltaJobHandle job) {
    std::vector<Step> steps;
    for (int done = 0, total = 1; done < total && steps.size() < 100000;) {
        EXPECT_TRUE(Entries(filter->StepJob(job, &done, &total)).empty());
        steps.emplace_back(done, total);
    }
    return steps;
}

class PeltaChainJobs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_picture = new Netpbm(Decode("")); }
    static void TearDownTestSuite() { delete s_picture; }

    // A budget far below the picture's 6 MB (three images of it).
    TempFolder folder;
    Released<IPeltaManager> manager{MakeManager(folder, 2, 65536)};
    CallLog log;

    static Netpbm* s_picture;
};

Netpbm* PeltaChainJobs::s_picture = nullptr;

struct ChainCase {
    const char* name;
    std::vector<std::pair<std::string, void (*)(std::uint8_t*, std::size_t)>> filters;
};

TEST_F(PeltaChainJobs, EnabledFiltersTurnThePictureIntoTheExpectedOne) {
    const Netpbm& picture = *s_picture;
    ASSERT_EQ(picture.magic, "P6");
    const ChainCase cases[] = {
        {"none", {}},
        {"invert", {{"invert", Invert}}},
        {"grey then invert", {{"grey", Grey}, {"invert", Invert}}},
        {"invert, grey, invert", {{"invert1", Invert}, {"grey", Grey}, {"invert2", Invert}}},
    };
    Released<IPeltaImage> source(
        ImageOf(manager.get(), kRgb, picture.width, picture.height, picture.raster, picture.width * 3));
    for (const ChainCase& chainCase : cases) {
        SCOPED_TRACE(chainCase.name);
        log = CallLog{};
        IPeltaFilterChain* made = nullptr;
        ASSERT_TRUE(Entries(manager->CreateFilterChain(&made)).empty());
        Released<IPeltaFilterChain> chain(made);
        std::vector<std::unique_ptr<ClientFilter>> filters;
        std::vector<std::uint8_t> expected = picture.raster;
        for (const auto& [name, operation] : chainCase.filters) {
            filters.push_back(std::make_unique<ClientFilter>(name, operation, &log));
            ASSERT_TRUE(Entries(chain->InsertFilter(filters.back().get(), -1)).empty());
            operation(expected.data(), expected.size() / 3);
        }
        Released<IPeltaImage> destination;
        ASSERT_TRUE(Entries(manager->CreateImage(&destination.object, 0)).empty());
        int tilesBefore = 0;
        ASSERT_TRUE(Entries(manager->GetTileCount(&tilesBefore)).empty());

        IPeltaDataSource* sources[] = {source.get()};
        PeltaJobHandle job = 0;
        ASSERT_TRUE(Entries(chain->BeginJob(&job, sources, 1, destination.get())).empty());
        const std::vector<Step> steps = StepToTheEnd(chain.get(), job);

        // Progress: d of t across the filters, ending at 0 of 0.
        const int n = static_cast<int>(filters.size());
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.back(), Step(0, 0));
        if (n > 0) {
            const int bands = (picture.height + 255) / 256;  // the test filters' steps
            std::vector<Step> expectedSteps;
            for (int index = 0; index < n; ++index)
                for (int band = 1; band < bands; ++band)
                    expectedSteps.emplace_back(band + bands * index, bands * n);
            expectedSteps.emplace_back(0, 0);
            EXPECT_EQ(steps, expectedSteps);
        } else {
            for (std::size_t i = 1; i + 1 < steps.size(); ++i)
                EXPECT_EQ(steps[i].first, steps[i - 1].first + 1);
        }

        // Which image each filter wrote: the last always the destination, the ones before it
        // alternately the intermediate image and the destination.
        IPeltaImage* intermediate = nullptr;
        for (int index = 0; index < n; ++index) {
            const auto& wrote = log.wrote[filters[static_cast<std::size_t>(index)]->GetName()];
            ASSERT_EQ(wrote.size(), 1u);
            if ((n - 1 - index) % 2 == 0) {
                EXPECT_EQ(wrote[0], destination.get()) << index;
            } else {
                EXPECT_NE(wrote[0], destination.get()) << index;
                intermediate = wrote[0];
            }
        }
        EndListener listener;
        if (intermediate) {
            ASSERT_TRUE(Entries(PeltaDataConnect(intermediate, &listener)).empty());
        }
        ASSERT_TRUE(Entries(chain->EndJob(job)).empty());
        EXPECT_EQ(listener.ended, intermediate ? 1 : 0) << "the intermediate image is released";
        int tilesAfter = 0;
        ASSERT_TRUE(Entries(manager->GetTileCount(&tilesAfter)).empty());
        const int destinationTiles = ((picture.width + 146) / 147) * ((picture.height + 146) / 147);
        EXPECT_EQ(tilesAfter, tilesBefore + destinationTiles) << "no tile of an intermediate image is left";

        EXPECT_TRUE(AllData(destination.get()) == expected);
    }
}

// Counts the blocks read back from swap for the tiles of one image.
class SwapReadCounter : public IPeltaStatusObserver {
public:
    explicit SwapReadCounter(const IPeltaDataSource* image) : m_image(image) {}
    IPeltaError* Notify(IPeltaManager*, int message, IPeltaTile* tile, void*, int) override {
        if (message == kPeltaSwapRead && tile && tile->GetSource() == m_image) ++reads;
        return nullptr;
    }
    int reads = 0;

private:
    const IPeltaDataSource* m_image;
};

// With three filters the last writes the destination the first wrote, which the second has
// read: its old pixels are read no more, so none is brought back from swap only to be
// overwritten. Each of the destination's tiles comes back once, for the second filter.
TEST_F(PeltaChainJobs, ALaterFilterOverwritesAnImageWithoutReadingItBack) {
    const Netpbm& picture = *s_picture;
    Released<IPeltaImage> source(
        ImageOf(manager.get(), kRgb, picture.width, picture.height, picture.raster, picture.width * 3));
    IPeltaFilterChain* made = nullptr;
    ASSERT_TRUE(Entries(manager->CreateFilterChain(&made)).empty());
    Released<IPeltaFilterChain> chain(made);
    std::vector<std::unique_ptr<ClientFilter>> filters;
    for (const char* name : {"invert1", "invert2", "invert3"}) {
        filters.push_back(std::make_unique<ClientFilter>(name, Invert, &log));
        filters.back()->bandRows = 147;  // one row of tiles a step: each tile is read once a pass
        ASSERT_TRUE(Entries(chain->InsertFilter(filters.back().get(), -1)).empty());
    }
    Released<IPeltaImage> destination;
    ASSERT_TRUE(Entries(manager->CreateImage(&destination.object, 0)).empty());
    SwapReadCounter counter(destination.get());
    ASSERT_TRUE(Entries(manager->SetObserver(&counter)).empty());
    IPeltaDataSource* sources[] = {source.get()};
    ASSERT_TRUE(Entries(chain->Run(sources, 1, destination.get())).empty());
    ASSERT_TRUE(Entries(manager->SetObserver(nullptr)).empty());

    const int destinationTiles = ((picture.width + 146) / 147) * ((picture.height + 146) / 147);
    EXPECT_GT(counter.reads, 0) << "the budget holds less than the pictures";
    EXPECT_LE(counter.reads, destinationTiles);
    std::vector<std::uint8_t> expected = picture.raster;
    Invert(expected.data(), expected.size() / 3);
    EXPECT_TRUE(AllData(destination.get()) == expected);
}

// Job numbers go on across chains; the Copy filter of an empty chain and every job's
// intermediate image are freed, also when the chain is released with its jobs still begun.
TEST_F(PeltaChainJobs, AChainReleasedWithJobsBegunEndsThem) {
    Released<IPeltaImage> source(MakeImage(manager.get(), 0, kRgb, 300, 300));
    Released<IPeltaImage> destination;
    ASSERT_TRUE(Entries(manager->CreateImage(&destination.object, 0)).empty());
    ClientFilter first("first", Invert, &log);
    ClientFilter second("second", Invert, &log);
    IPeltaFilterChain* chain = nullptr;
    ASSERT_TRUE(Entries(manager->CreateFilterChain(&chain)).empty());
    IPeltaFilterChain* empty = nullptr;
    ASSERT_TRUE(Entries(manager->CreateFilterChain(&empty)).empty());
    ASSERT_TRUE(Entries(chain->InsertFilter(&first, -1)).empty());
    ASSERT_TRUE(Entries(chain->InsertFilter(&second, -1)).empty());
    IPeltaDataSource* sources[] = {source.get()};
    PeltaJobHandle job = 0;
    PeltaJobHandle copyJob = 0;
    ASSERT_TRUE(Entries(chain->BeginJob(&job, sources, 1, destination.get())).empty());
    ASSERT_TRUE(Entries(empty->BeginJob(&copyJob, sources, 1, destination.get())).empty());
    EXPECT_EQ(copyJob, job + 1);
    int done = 0;
    int total = 0;
    ASSERT_TRUE(Entries(chain->StepJob(job, &done, &total)).empty());
    ASSERT_TRUE(Entries(empty->StepJob(copyJob, &done, &total)).empty());
    IPeltaImage* intermediate = log.wrote["first"].at(0);
    EndListener listener;
    ASSERT_TRUE(Entries(PeltaDataConnect(intermediate, &listener)).empty());
    chain->Release();
    empty->Release();  // the sanitizers' leak check sees the Copy filter and its job freed
    EXPECT_EQ(listener.ended, 1);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"first:begin", "first:step", "first:end"}));
}

// A failing step leaves the chain at the same filter; the next step begins its job again.
// A failing BeginJob is not followed by a step of a job that was never begun.
TEST_F(PeltaChainJobs, AFailedStepBeginsTheSameFilterAgain) {
    Released<IPeltaImage> source(MakeImage(manager.get(), 0, kRgb, 64, 600));
    Released<IPeltaImage> destination;
    ASSERT_TRUE(Entries(manager->CreateImage(&destination.object, 0)).empty());
    ClientFilter first("first", Invert, &log);
    ClientFilter failing("failing", Invert, &log);
    failing.failBegins = 1;
    failing.failAtStep = 2;
    Released<IPeltaFilterChain> chain;
    ASSERT_TRUE(Entries(manager->CreateFilterChain(&chain.object)).empty());
    ASSERT_TRUE(Entries(chain->InsertFilter(&first, -1)).empty());
    ASSERT_TRUE(Entries(chain->InsertFilter(&failing, -1)).empty());
    IPeltaDataSource* sources[] = {source.get()};
    PeltaJobHandle job = 0;
    ASSERT_TRUE(Entries(chain->BeginJob(&job, sources, 1, destination.get())).empty());
    int done = -1;
    int total = -1;
    // first: three bands; its last step goes on to begin `failing`, which refuses.
    ASSERT_TRUE(Entries(chain->StepJob(job, &done, &total)).empty());
    ASSERT_TRUE(Entries(chain->StepJob(job, &done, &total)).empty());
    EXPECT_EQ(Entries(chain->StepJob(job, &done, &total)), LibraryCode(4712));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"first:begin", "first:step", "first:step", "first:step",
                                                   "first:end", "failing:begin"}));
    log.calls.clear();
    // Begun again; its second step fails and ends its job.
    ASSERT_TRUE(Entries(chain->StepJob(job, &done, &total)).empty());
    EXPECT_EQ(Step(done, total), Step(4, 6));
    EXPECT_EQ(Entries(chain->StepJob(job, &done, &total)), LibraryCode(4713));
    EXPECT_EQ(log.calls,
              (std::vector<std::string>{"failing:begin", "failing:step", "failing:step", "failing:end"}));
    log.calls.clear();
    // And begun again from its first band; first is not run again.
    const std::vector<Step> rest = StepToTheEnd(chain.get(), job);
    EXPECT_EQ(rest, (std::vector<Step>{{4, 6}, {5, 6}, {0, 0}}));
    EXPECT_EQ(log.calls.front(), "failing:begin");
    EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "first:begin"), 0);
    ASSERT_TRUE(Entries(chain->StepJob(job, &done, &total)).empty());
    EXPECT_EQ(Step(done, total), Step(0, 0)) << "a finished job stays finished";
    ASSERT_TRUE(Entries(chain->EndJob(job)).empty());
}

TEST_F(PeltaChainJobs, DisablingBeforeBeginningLeavesAFilterOutAfterwardsNot) {
    Released<IPeltaImage> source(MakeImage(manager.get(), 0, kRgb, 64, 64));
    Released<IPeltaImage> destination;
    ASSERT_TRUE(Entries(manager->CreateImage(&destination.object, 0)).empty());
    ClientFilter first("first", Invert, &log);
    ClientFilter second("second", Invert, &log);
    Released<IPeltaFilterChain> chain;
    ASSERT_TRUE(Entries(manager->CreateFilterChain(&chain.object)).empty());
    ASSERT_TRUE(Entries(chain->InsertFilter(&first, -1)).empty());
    ASSERT_TRUE(Entries(chain->InsertFilter(&second, -1)).empty());
    ASSERT_TRUE(Entries(first.SetEnabled(false, false)).empty());
    IPeltaDataSource* sources[] = {source.get()};
    PeltaJobHandle job = 0;
    ASSERT_TRUE(Entries(chain->BeginJob(&job, sources, 1, destination.get())).empty());
    ASSERT_TRUE(Entries(second.SetEnabled(false, false)).empty());  // the job keeps it
    ASSERT_TRUE(Entries(first.SetEnabled(true, false)).empty());    // and leaves this one out
    StepToTheEnd(chain.get(), job);
    ASSERT_TRUE(Entries(chain->EndJob(job)).empty());
    EXPECT_EQ(log.calls, (std::vector<std::string>{"second:begin", "second:step", "second:end"}));
    // Run does the whole job at once.
    log.calls.clear();
    ASSERT_TRUE(Entries(chain->Run(sources, 1, destination.get())).empty());
    EXPECT_EQ(log.calls, (std::vector<std::string>{"first:begin", "first:step", "first:end"}));
}

// A chain without filters copies twice into one destination through a budget far below the
// picture; after a full eviction the destination holds the second source's pixels.
TEST_F(PeltaChainJobs, CopiesTwiceIntoOneDestination) {
    const Netpbm& picture = *s_picture;
    std::vector<std::uint8_t> inverted = picture.raster;
    Invert(inverted.data(), inverted.size() / 3);
    Released<IPeltaImage> first(
        ImageOf(manager.get(), kRgb, picture.width, picture.height, picture.raster, picture.width * 3));
    Released<IPeltaImage> second(
        ImageOf(manager.get(), kRgb, picture.width, picture.height, inverted, picture.width * 3));
    Released<IPeltaImage> destination;
    ASSERT_TRUE(Entries(manager->CreateImage(&destination.object, 0)).empty());
    Released<IPeltaFilterChain> chain;
    ASSERT_TRUE(Entries(manager->CreateFilterChain(&chain.object)).empty());
    for (IPeltaImage* source : {first.get(), second.get()}) {
        IPeltaDataSource* sources[] = {source};
        ASSERT_TRUE(Entries(chain->Run(sources, 1, destination.get())).empty());
        FreeBlocks(manager.get(), 1 << 20);
    }
    EXPECT_TRUE(AllData(destination.get()) == inverted);
}

TEST_F(PeltaChainJobs, ADitheredPictureIsCopiedBitForBit) {
    const Netpbm picture = Decode(" | ppmtopgm | pamditherbw | pamtopnm");
    ASSERT_EQ(picture.magic, "P4");
    const auto pixels = UnpackBits(picture.raster, picture.width, picture.height);
    Released<IPeltaImage> source(
        ImageOf(manager.get(), 0x01020001, picture.width, picture.height, pixels, picture.width));
    Released<IPeltaImage> destination;
    ASSERT_TRUE(Entries(manager->CreateImage(&destination.object, 0)).empty());
    Released<IPeltaFilterChain> chain;
    ASSERT_TRUE(Entries(manager->CreateFilterChain(&chain.object)).empty());
    IPeltaDataSource* sources[] = {source.get()};
    ASSERT_TRUE(Entries(chain->Run(sources, 1, destination.get())).empty());
    FreeBlocks(manager.get(), 1 << 20);
    EXPECT_TRUE(PackBits(AllData(destination.get()), picture.width, picture.height) == picture.raster);
}

}  // namespace
