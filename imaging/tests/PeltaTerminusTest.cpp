// A chain terminus: an empty source without a source of its own, the first source's pixels
// with one, and notifications passed on with itself as the source.
#include "../src/PeltaChains.h"
#include "../src/PeltaTerminus.h"
#include "PeltaTestSupport.h"

#include <Pelta/IPeltaConnections.h>

#include <memory>

namespace {

using namespace pelta_test;
using pelta::CPeltaTerminus;

// Ends the terminus with a plain delete, where Released would call Release() on what it holds.
struct TerminusDeleter {
    void operator()(CPeltaTerminus* terminus) const { delete terminus; }
};
using Terminus = std::unique_ptr<CPeltaTerminus, TerminusDeleter>;

// Records what it hears into a shared log, and may refuse.
class Listener : public IPeltaDataDestination {
public:
    // The listener's address tells who heard the message, so one shared log also shows the order
    // among several listeners. The defaulted equality lets a test compare whole logs.
    struct Heard {
        const Listener* listener;
        IPeltaDataSource* source;
        int message;
        bool operator==(const Heard&) const = default;
    };
    explicit Listener(std::vector<Heard>& log, int refuseWith = 0) : m_log(log), m_refuseWith(refuseWith) {}
    IPeltaError* ReceiveDataNotification(IPeltaDataSource* source, int message, void*) override {
        // Logged before the answer is chosen, so a listener that refuses still shows up in the
        // log.
        m_log.push_back({this, source, message});
        return m_refuseWith ? pelta::Failure(0, m_refuseWith) : nullptr;
    }

private:
    // Held by reference: the log has to be declared before its listeners and outlive them.
    std::vector<Heard>& m_log;
    int m_refuseWith;
};

// Members go in reverse order: the terminus first, then the manager it was made with, then the
// folder holding that manager's swap file.
class PeltaTerminusTest : public ::testing::Test {
protected:
    TempFolder folder;
    Released<IPeltaManager> manager{MakeManager(folder, 16, 65536)};
    Terminus terminus{CPeltaTerminus::Make(manager.get())};
};

TEST_F(PeltaTerminusTest, WithoutASourceItIsAnEmptySource) {
    EXPECT_STREQ(terminus->GetName(), "Filter Chain Terminus");
    EXPECT_EQ(terminus->GetType(), 0x7465726Du);
    EXPECT_EQ(terminus->GetManager(), manager.get());
    EXPECT_TRUE(terminus->IsEnabled());
    // Each output starts at a value other than the expected one (-1 against 0, 0 against 72.0,
    // true against false), so a call that succeeds without writing its result fails the test.
    int width = -1;
    int height = -1;
    int format = -1;
    double resolution = 0;
    bool flag = true;
    double value = 1;
    int side = -1;
    EXPECT_TRUE(Entries(terminus->GetSize(&width, &height)).empty());
    EXPECT_TRUE(Entries(terminus->GetFormat(&format)).empty());
    EXPECT_TRUE(Entries(terminus->GetResolution(&resolution)).empty());
    EXPECT_TRUE(Entries(terminus->GetTransform(&flag, &value)).empty());
    EXPECT_TRUE(Entries(terminus->GetTileSize(&side)).empty());
    EXPECT_EQ((std::vector<int>{width, height, format, side}), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(resolution, 72.0);
    EXPECT_FALSE(flag);
    EXPECT_EQ(value, 0.0);
    // The nines make stale counts visible: BeginRead has to succeed and leave zero columns and
    // zero rows, so a loop over the tiles would not run at all.
    PeltaReadIterator iterator{nullptr, {}, 9, 9, 9, 9};
    EXPECT_TRUE(Entries(terminus->BeginRead(&iterator, PeltaRect{0, 0, 10, 10})).empty());
    EXPECT_EQ(iterator.columns, 0u);
    EXPECT_EQ(iterator.rows, 0u);
    // The tile operations have nothing to call through.
    IPeltaTile* tile = nullptr;
    void* data = nullptr;
    PeltaRect rect{};
    int rowBytes = 0;
    // The key names the terminus itself, and the calls by key are refused all the same.
    const PeltaTileKey key{terminus.get(), 1};
    // Entries leaves trace entries out, so each refusal must come down to exactly this one library
    // entry.
    const auto refused = LibraryCode(kPeltaCodeBadArgument);
    EXPECT_EQ(Entries(terminus->GetTile(&tile, 0, 0)), refused);
    EXPECT_EQ(Entries(terminus->FindTile(&tile, 0, 0)), refused);
    EXPECT_EQ(Entries(terminus->GetTileByKey(&tile, key)), refused);
    EXPECT_EQ(Entries(terminus->FindTileByKey(&tile, key)), refused);
    EXPECT_EQ(Entries(terminus->LockTileData(&data, 0, 0, nullptr)), refused);
    EXPECT_EQ(Entries(terminus->LockTileDataByKey(&data, key, nullptr)), refused);
    EXPECT_EQ(Entries(terminus->UnlockTileData(0, 0)), refused);
    EXPECT_EQ(Entries(terminus->UnlockTileDataByKey(key)), refused);
    EXPECT_EQ(Entries(terminus->ReadTile(&data, &rect, &rect, &rowBytes, iterator, 0, 0, nullptr)), refused);
    EXPECT_EQ(Entries(terminus->EndReadTile(iterator, 0, 0)), refused);
    PeltaPixel pixel{};
    EXPECT_EQ(Entries(terminus->GetPixel(&pixel, 0, 0)), refused);
    // The refused calls left the pointer null, so there is no tile to release.
    EXPECT_EQ(tile, nullptr);
    // No processing of its own: no handle, no progress.
    PeltaJobHandle job = 77;
    int done = 5;
    EXPECT_TRUE(Entries(terminus->BeginJob(&job, nullptr, 0, nullptr)).empty());
    EXPECT_TRUE(Entries(terminus->StepJob(job, &done, nullptr)).empty());
    // Both calls succeeded without writing their outputs: the handle keeps its 77 and the progress
    // its 5.
    EXPECT_EQ(job, 77u);
    EXPECT_EQ(done, 5);
}

TEST_F(PeltaTerminusTest, AnswersFromItsFirstSource) {
    Released<IPeltaImage> source(MakeImage(manager.get(), 0, 0x08060201, 640, 480));
    const PeltaPixel written{0x08060201, {{1, 2, 3}}};
    // Written into the image and read back through the terminus at the same coordinates, far from
    // the origin, so a match shows that position and value both pass through unchanged.
    ASSERT_TRUE(Entries(source->SetPixel(&written, 600, 400)).empty());
    // The source comes first and the destination second. Here the terminus is the destination; in
    // the notification tests it is the source.
    ASSERT_TRUE(Entries(PeltaDataConnect(source.get(), terminus.get())).empty());
    int width = 0;
    int height = 0;
    int format = 0;
    EXPECT_TRUE(Entries(terminus->GetSize(&width, &height)).empty());
    EXPECT_TRUE(Entries(terminus->GetFormat(&format)).empty());
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(format, 0x08060201);
    PeltaPixel read{};
    ASSERT_TRUE(Entries(terminus->GetPixel(&read, 600, 400)).empty());
    EXPECT_EQ(std::vector<int>(read.value.bytes, read.value.bytes + 3), (std::vector<int>{1, 2, 3}));
    // Once the source leaves, the terminus is empty again.
    ASSERT_TRUE(Entries(PeltaDataDisconnect(source.get(), terminus.get())).empty());
    // The variables still hold 640 and 480 from the connected source, so the 0 must be written by
    // this call.
    EXPECT_TRUE(Entries(terminus->GetSize(&width, &height)).empty());
    EXPECT_EQ(width, 0);
}

// The listeners connect as first, second and hear as second, first. The terminus is notified with
// a null source, yet both listeners get the terminus as the source, with the message number
// unchanged.
TEST_F(PeltaTerminusTest, PassesNotificationsOnFromTheLastDestinationAsTheirSource) {
    std::vector<Listener::Heard> log;
    Listener first(log);
    Listener second(log);
    ASSERT_TRUE(Entries(PeltaDataConnect(terminus.get(), &first)).empty());
    ASSERT_TRUE(Entries(PeltaDataConnect(terminus.get(), &second)).empty());
    ASSERT_TRUE(Entries(terminus->ReceiveDataNotification(nullptr, 3, nullptr)).empty());
    EXPECT_EQ(log, (std::vector<Listener::Heard>{{&second, terminus.get(), 3}, {&first, terminus.get(), 3}}));

    log.clear();
    // The second argument asks for a notification: message 7 then takes the same path, last
    // destination first. With false, as below, the state changes and nobody is told.
    ASSERT_TRUE(Entries(terminus->SetEnabled(false, true)).empty());
    EXPECT_FALSE(terminus->IsEnabled());
    EXPECT_EQ(log, (std::vector<Listener::Heard>{{&second, terminus.get(), 7}, {&first, terminus.get(), 7}}));
    log.clear();
    ASSERT_TRUE(Entries(terminus->SetEnabled(true, false)).empty());
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(terminus->IsEnabled());

    // A destination that leaves hears nothing more.
    ASSERT_TRUE(Entries(PeltaDataDisconnect(terminus.get(), &second)).empty());
    ASSERT_TRUE(Entries(terminus->ReceiveDataNotification(nullptr, 0, nullptr)).empty());
    EXPECT_EQ(log, (std::vector<Listener::Heard>{{&first, terminus.get(), 0}}));
    // The first listener is still connected and is a local, destroyed before the fixture's
    // members. Without this reset the terminus would outlive a destination connected to it.
    terminus.reset();
}

TEST_F(PeltaTerminusTest, TheFirstRefusalStopsThePassing) {
    std::vector<Listener::Heard> log;
    Listener first(log);
    // Connected last and therefore asked first, which is what lets its refusal keep the message
    // from the other listener.
    Listener refusing(log, 4242);
    ASSERT_TRUE(Entries(PeltaDataConnect(terminus.get(), &first)).empty());
    ASSERT_TRUE(Entries(PeltaDataConnect(terminus.get(), &refusing)).empty());
    // The listener's own code comes back to the caller through the terminus, with no further
    // library entry except traces, which Entries drops.
    EXPECT_EQ(Entries(terminus->ReceiveDataNotification(nullptr, 0, nullptr)), LibraryCode(4242));
    EXPECT_EQ(log, (std::vector<Listener::Heard>{{&refusing, terminus.get(), 0}}));
    // Both listeners are still connected, so the terminus has to go while they exist.
    terminus.reset();
}

TEST_F(PeltaTerminusTest, EachTerminusTakesTheNextNumber) {
    Terminus next(CPeltaTerminus::Make(manager.get()));
    // Only the difference is checked, so the test does not depend on the number the fixture's
    // terminus got.
    EXPECT_EQ(next->GetId(), terminus->GetId() + 1);
}

}  // namespace
