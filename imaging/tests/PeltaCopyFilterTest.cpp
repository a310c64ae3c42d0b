// The Copy filter: its job fills the destination tile by tile with the source's pixels and
// properties, bit for bit for every format, also into a destination used again.
#include "../src/PeltaCopyFilter.h"
#include "PeltaTestSupport.h"

#include <Pelta/IPeltaConnections.h>

#include <memory>

namespace {

using namespace pelta_test;
using pelta::CFltCopy;

// Deterministic bytes that differ per seed; the buffer layout of GetData (one byte a pixel
// below 8 bits, masked to the pixel's bits).
std::vector<std::uint8_t> Pattern(std::size_t size, unsigned int seed, int bits) {
    // The caller passes the buffer size in bytes, not pixels: a 16 bit pixel takes two consecutive
    // values of the sequence, a 1 bit pixel takes one.
    std::vector<std::uint8_t> bytes(size);
    // The multiplier is odd and unsigned arithmetic wraps modulo 2^32, so different seeds start
    // from different states. Adding 1 makes seed 0 start from 1 instead of 0.
    unsigned int state = seed * 2654435761u + 1;
    // For 4 bits this gives (1 << 4) - 1 = 0x0F and for 1 bit it gives 1. From 8 bits up the full
    // byte is used.
    const unsigned int mask = bits < 8 ? (1u << bits) - 1 : 0xFFu;
    for (auto& byte : bytes) {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after a short period, the lowest merely
        // alternating. Under a 1 bit mask that would be a plain 0, 1, 0, 1 pattern, which looks
        // the same after a shift by two pixels, so the value is taken from bit 16 upwards.
        byte = static_cast<std::uint8_t>((state >> 16) & mask);
    }
    return bytes;
}

// An image of this format and size holding Pattern(seed).
IPeltaImage* PatternImage(IPeltaManager* manager, int format, int width, int height, unsigned int seed) {
    IPeltaImage* image = MakeImage(manager, 0, format, width, height);
    int rowBytes = 0;
    // The image itself states the buffer size and the row length, so the pattern is written with
    // the stride that WriteData is told about.
    const int size = image->GetDataSize(width, height, &rowBytes);
    const auto bytes =
        Pattern(static_cast<std::size_t>(size), seed, IPeltaDataSource::GetBitsPerPixel(format));
    const PeltaRect all{0, 0, width, height};
    // The ASSERT macros need a function returning void, so a helper that returns the image can use
    // just EXPECT. A failed write is reported, but the half-filled image still goes back to the
    // caller, which has to release it.
    EXPECT_TRUE(Entries(image->WriteData(bytes.data(), rowBytes, &all)).empty());
    return image;
}

// The tests declare the filter after the images it works on. Locals are destroyed in reverse
// order, so the filter goes before its source and destination.
struct CopyDeleter {
    void operator()(CFltCopy* filter) const { delete filter; }
};
using CopyFilter = std::unique_ptr<CFltCopy, CopyDeleter>;

// Members are built in the order of declaration: the folder has to exist before the manager is
// made in it, and it outlives the manager on the way down. Images held in a test body are released
// before either.
class PeltaCopy : public ::testing::Test {
protected:
    TempFolder folder;
    Released<IPeltaManager> manager{MakeManager(folder, 64, 65536)};
};

TEST_F(PeltaCopy, NamesItselfAndStaysEnabled) {
    Released<IPeltaImage> source(MakeImage(manager.get(), 0, kGray8, 10, 10));
    CopyFilter copy(CFltCopy::Make(manager.get(), source.get()));
    ASSERT_TRUE(copy);
    EXPECT_STREQ(copy->GetName(), "Copy");
    EXPECT_EQ(copy->GetType(), 0x436F7079u);
    EXPECT_EQ(copy->GetId(), 1);
    EXPECT_EQ(copy->GetManager(), manager.get());
    // Switching the filter off is accepted without an error but has no effect, so callers can't
    // rely on the result to learn whether the filter was disabled.
    EXPECT_TRUE(Entries(copy->SetEnabled(false, true)).empty());
    EXPECT_TRUE(copy->IsEnabled());
    // Starting from -1 proves that the zeros are written by GetFilterInfo and are not leftovers.
    int first = -1;
    int second = -1;
    copy->GetFilterInfo(&first, &second);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    // Without a source no filter is made, and the caller gets null instead of an error chain.
    EXPECT_EQ(CFltCopy::Make(manager.get(), nullptr), nullptr);
}

TEST_F(PeltaCopy, JobTakesOneDestinationTilePerStepAndTheSourcesProperties) {
    Released<IPeltaImage> source(PatternImage(manager.get(), 0x08020100, 300, 200, 7));
    // These properties are set on the source alone. The destination is created bare below, so
    // whatever is read back from it at the end can have come just from the job.
    ASSERT_TRUE(Entries(source->SetResolution(300.0)).empty());
    ASSERT_TRUE(Entries(source->SetTransform(true, false, 2.5)).empty());
    PeltaPalette palette{};
    // The palette has a format of its own, different from the image's, and one nonzero byte in its
    // second entry, so the comparison at the end covers more than the count.
    palette.count = 2;
    palette.format = 0x08060201;
    palette.entries[1].value.bytes[0] = 0xAB;
    ASSERT_TRUE(Entries(source->SetPalette(&palette)).empty());
    Released<IPeltaImage> destination;
    ASSERT_TRUE(Entries(manager->CreateImage(&destination.object, 0)).empty());
    CopyFilter copy(CFltCopy::Make(manager.get(), source.get()));

    IPeltaDataSource* sources[] = {source.get()};
    PeltaJobHandle job = 0;
    ASSERT_TRUE(Entries(copy->BeginJob(&job, sources, 1, destination.get())).empty());
    // Zero stands for no job: a failed BeginJob stores it, and the other calls refuse it as a
    // handle.
    ASSERT_NE(job, 0u);
    IPeltaDataSource** queried = nullptr;
    int count = 0;
    IPeltaImage* queriedDestination = nullptr;
    // The query hands back the same source and destination pointers that BeginJob was given.
    // Nothing here releases them, so they count as borrowed.
    ASSERT_TRUE(Entries(copy->QueryJob(job, &queried, &count, &queriedDestination)).empty());
    EXPECT_EQ(count, 1);
    EXPECT_EQ(queried[0], source.get());
    EXPECT_EQ(queriedDestination, destination.get());

    std::vector<std::pair<int, int>> steps;
    // Total starts at 1 so that the loop body runs at least once. A job is finished when done is
    // no longer below total.
    for (int done = 0, total = 1; done < total;) {
        ASSERT_TRUE(Entries(copy->StepJob(job, &done, &total)).empty());
        steps.emplace_back(done, total);
    }
    // The destination has two tiles. The first step reports 1 of 2 and the loop goes on; the
    // second completes the copy and reports 0 of 0, not 2 of 2. A caller showing progress must
    // therefore read 0, 0 as the end.
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{1, 2}, {0, 0}}));
    int done = -1;
    int total = -1;
    EXPECT_TRUE(Entries(copy->StepJob(job, &done, &total)).empty()) << "a finished job stays finished";
    EXPECT_EQ(done, 0);
    EXPECT_EQ(total, 0);
    // Running out of steps does not end the job: its handle was still accepted above, and it stays
    // valid until EndJob.
    EXPECT_TRUE(Entries(copy->EndJob(job)).empty());

    int width = 0;
    int height = 0;
    int format = 0;
    double resolution = 0;
    bool flag = false;
    double value = 0;
    PeltaPalette copied{};
    ASSERT_TRUE(Entries(destination->GetSize(&width, &height)).empty());
    ASSERT_TRUE(Entries(destination->GetFormat(&format)).empty());
    ASSERT_TRUE(Entries(destination->GetResolution(&resolution)).empty());
    ASSERT_TRUE(Entries(destination->GetTransform(&flag, &value)).empty());
    ASSERT_TRUE(Entries(destination->GetPalette(&copied)).empty());
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 200);
    EXPECT_EQ(format, 0x08020100);
    EXPECT_EQ(resolution, 300.0);
    EXPECT_TRUE(flag);
    EXPECT_EQ(value, 2.5);
    // The copied palette starts zeroed, so equality needs the count, the format and the changed
    // entry to have come across.
    EXPECT_TRUE(copied == palette);
    EXPECT_EQ(AllData(destination.get()), AllData(source.get()));
}

// Every width of pixel, over several tiles with cut edges, from a source whose tiles are
// smaller than the destination's (a manager of its own with 4 KiB blocks): each side's own
// row bytes. 1, 2 and 4 bits once ran over the tiles' rows (whole bytes counted per pixel).
TEST_F(PeltaCopy, EveryFormatComesOutBitForBit) {
    // The second manager works in the same folder as the fixture's, under a file name of its own.
    // The filter and the destination belong to the fixture's manager, so the pixels cross from one
    // manager to the other.
    Released<IPeltaManager> small(MakeManager(folder, 4, 4096, 0, "small.tmp"));
    const int formats[] = {0x01020001, 0x02020100, 0x04020100, 0x08020001,
                           0x08060201, 0x08080202, 0x10020001, 0x10060201};
    for (int format : formats) {
        SCOPED_TRACE(format);
        // The first format gives an image of 797 by 333 pixels, the others 377 by 333.
        const int side = format == 0x01020001 ? 720 : 300;
        Released<IPeltaImage> source(PatternImage(small.get(), format, side + 77, 333, 3));
        Released<IPeltaImage> destination;
        ASSERT_TRUE(Entries(manager->CreateImage(&destination.object, 0)).empty());
        CopyFilter copy(CFltCopy::Make(manager.get(), source.get()));
        IPeltaDataSource* sources[] = {source.get()};
        // Run does the whole copy in one call, in place of the BeginJob, StepJob and EndJob
        // sequence used above.
        ASSERT_TRUE(Entries(copy->Run(sources, 1, destination.get())).empty());
        EXPECT_TRUE(AllData(destination.get()) == AllData(source.get()));
    }
}

TEST_F(PeltaCopy, EmptySourceFinishesAtItsFirstStep) {
    Released<IPeltaImage> source(MakeImage(manager.get(), 0, kGray8, 0, 0));
    // The destination starts at 50 by 50 so that the copy has something to shrink. An empty source
    // is no error: it leaves an empty destination, not the old pixels.
    Released<IPeltaImage> destination(MakeImage(manager.get(), 0, kGray8, 50, 50));
    CopyFilter copy(CFltCopy::Make(manager.get(), source.get()));
    IPeltaDataSource* sources[] = {source.get()};
    PeltaJobHandle job = 0;
    ASSERT_TRUE(Entries(copy->BeginJob(&job, sources, 1, destination.get())).empty());
    int done = -1;
    int total = -1;
    ASSERT_TRUE(Entries(copy->StepJob(job, &done, &total)).empty());
    // Having no tiles gives the same 0, 0 that ends a normal job, so a loop on done < total stops
    // here without a special case.
    EXPECT_EQ(done, 0);
    EXPECT_EQ(total, 0);
    EXPECT_TRUE(Entries(copy->EndJob(job)).empty());
    EXPECT_TRUE(Entries(copy->Run(sources, 1, destination.get())).empty());
    int width = -1;
    int height = -1;
    ASSERT_TRUE(Entries(destination->GetSize(&width, &height)).empty());
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

// Handles the filter did not issue, or has ended, are refused instead of read through.
TEST_F(PeltaCopy, RefusesHandlesItDidNotIssueAndBadArguments) {
    Released<IPeltaImage> source(MakeImage(manager.get(), 0, kGray8, 10, 10));
    Released<IPeltaImage> destination;
    ASSERT_TRUE(Entries(manager->CreateImage(&destination.object, 0)).empty());
    CopyFilter copy(CFltCopy::Make(manager.get(), source.get()));
    CopyFilter other(CFltCopy::Make(manager.get(), source.get()));
    IPeltaDataSource* sources[] = {source.get()};
    PeltaJobHandle ended = 0;
    ASSERT_TRUE(Entries(copy->BeginJob(&ended, sources, 1, destination.get())).empty());
    ASSERT_TRUE(Entries(copy->EndJob(ended)).empty());
    // This job stays open in the other filter during the loop, so its handle is live but foreign.
    // It shows that a filter accepts just the jobs it issued itself, not whatever job happens to
    // exist.
    PeltaJobHandle others = 0;
    ASSERT_TRUE(Entries(other->BeginJob(&others, sources, 1, destination.get())).empty());

    for (PeltaJobHandle handle : {PeltaJobHandle{0}, ended, others, PeltaJobHandle{0x1234}}) {
        SCOPED_TRACE(handle);
        int done = -1;
        EXPECT_EQ(Entries(copy->StepJob(handle, &done, nullptr)), LibraryCode(kPeltaCodeBadArgument));
        // A refused step leaves the caller's progress values as they were.
        EXPECT_EQ(done, -1);
        IPeltaDataSource** queried = nullptr;
        EXPECT_EQ(Entries(copy->QueryJob(handle, &queried, nullptr, nullptr)),
                  LibraryCode(kPeltaCodeBadArgument));
        EXPECT_EQ(queried, nullptr);
        EXPECT_EQ(Entries(copy->EndJob(handle)), LibraryCode(kPeltaCodeBadArgument));
    }
    // The refused calls above must not have touched the other filter's job, which can still be
    // ended normally by its owner.
    EXPECT_TRUE(Entries(other->EndJob(others)).empty());

    // The value 99 makes it visible that a failing BeginJob resets the handle to 0, so a caller
    // can't go on with a stale one.
    PeltaJobHandle job = 99;
    IPeltaDataSource* none[] = {nullptr};
    EXPECT_EQ(Entries(copy->BeginJob(nullptr, sources, 1, destination.get())),
              LibraryCode(kPeltaCodeBadArgument));
    EXPECT_EQ(Entries(copy->BeginJob(&job, nullptr, 1, destination.get())),
              LibraryCode(kPeltaCodeBadArgument));
    EXPECT_EQ(job, 0u);
    EXPECT_EQ(Entries(copy->BeginJob(&job, sources, 0, destination.get())),
              LibraryCode(kPeltaCodeBadArgument));
    EXPECT_EQ(Entries(copy->BeginJob(&job, none, 1, destination.get())), LibraryCode(kPeltaCodeBadArgument));
    EXPECT_EQ(Entries(copy->BeginJob(&job, sources, 1, nullptr)), LibraryCode(kPeltaCodeBadArgument));
    EXPECT_EQ(Entries(copy->ProcessTile(nullptr, sources, 1, 1)), LibraryCode(kPeltaCodeBadArgument));
}

// A destination used again keeps its tiles and their swap slots (SetSize keeps them), and its
// tiles come back from swap with a current copy: the second copy's pixels must reach the
// swap file when the tiles are evicted, or the first copy's come back.
TEST(PeltaCopyReused, SecondCopyIntoAnEvictedDestinationSurvivesEviction) {
    TempFolder folder;
    Released<IPeltaManager> manager(MakeManager(folder, 1, 65536));
    // Both sources share one size and format, so the second copy has no reason to rebuild the
    // destination's tiles. The seeds differ, so leftovers of the first copy would show.
    Released<IPeltaImage> first(PatternImage(manager.get(), 0x08060201, 700, 600, 1));
    Released<IPeltaImage> second(PatternImage(manager.get(), 0x08060201, 700, 600, 2));
    Released<IPeltaImage> destination;
    ASSERT_TRUE(Entries(manager->CreateImage(&destination.object, 0)).empty());
    for (IPeltaImage* source : {first.get(), second.get()}) {
        CopyFilter copy(CFltCopy::Make(manager.get(), source));
        IPeltaDataSource* sources[] = {source};
        ASSERT_TRUE(Entries(copy->Run(sources, 1, destination.get())).empty());
        FreeBlocks(manager.get(), 1 << 20);  // every tile to swap
    }
    // The tiles were evicted after the second copy too, so this reads what went to the swap file.
    // Stale slots would give the pixels of the first source.
    EXPECT_TRUE(AllData(destination.get()) == AllData(second.get()));
}

// Notifications reaching the filter go on to its destinations with the filter as the source.
class Listener : public IPeltaDataDestination {
public:
    IPeltaError* ReceiveDataNotification(IPeltaDataSource* source, int message, void* data) override {
        heard.push_back({source, message, data});
        return nullptr;
    }
    struct Heard {
        IPeltaDataSource* source;
        int message;
        void* data;
        // The data member is compared by address, so a match means the same pointer was passed on,
        // not an equal value.
        bool operator==(const Heard&) const = default;
    };
    std::vector<Heard> heard;
};

TEST_F(PeltaCopy, PassesNotificationsOnAsTheirSource) {
    Released<IPeltaImage> source(MakeImage(manager.get(), 0, kGray8, 10, 10));
    CopyFilter copy(CFltCopy::Make(manager.get(), source.get()));
    // Declared after the filter, the listener would be destroyed before it at the end of the
    // scope. That is why the filter is reset by hand below.
    Listener listener;
    ASSERT_TRUE(Entries(PeltaDataConnect(copy.get(), &listener)).empty());
    int data = 5;
    ASSERT_TRUE(Entries(copy->ReceiveDataNotification(source.get(), 3, &data)).empty());
    // The message and the data pointer arrive unchanged, but the source is now the filter and no
    // longer the image that was passed in.
    EXPECT_EQ(listener.heard, (std::vector<Listener::Heard>{{copy.get(), 3, &data}}));
    copy.reset();  // leaves the registry before the listener goes
}

}  // namespace
