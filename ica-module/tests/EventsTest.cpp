// The camera's events: stored containers, the ring, what each event does to the tree, and the
// event thread.
#include <gtest/gtest.h>

#include "Events.h"
#include "ModuleFixture.h"
#include "WaitFor.h"

namespace kavrel {
namespace {

using test::FakeObject;

// Event() builds a raw camera event, EventContainer() turns it into the record that is stored, and
// processEvent() applies it to the object tree and notifies the host. The tests then look at the
// recorded notifications and fetch the stored container back by its cookie. They either call
// processEvent() on the test's own thread or push events into the in-memory camera and wait for
// the event thread to take them. The fixture opens the device before each test and marks the
// host's last notification, so the counts cover only what came afterwards.
PtpiEvent Event(uint16_t code, std::vector<uint32_t> params, uint32_t count = 0xFFFFFFFF) {
    PtpiEvent e{};
    e.eventCode = code;
    e.transactionId = 0x77;
    // The default 0xFFFFFFFF means "as many as were passed". Another value claims a count that
    // differs from the list, such as 5 with three parameters.
    e.paramCount = count == 0xFFFFFFFF ? uint32_t(params.size()) : count;
    std::copy_n(params.begin(), std::min<size_t>(params.size(), 3), e.params);
    return e;
}

class Events : public test::ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        camera.AddObject({1, 0x00010001, 0x3001, 0, u"DCIM", {}, {}, u""});
        camera.AddObject({2, 0x00010001, 0x3801, 1, u"A.JPG", std::vector<uint8_t>(10, 1), {}, u""});
        device = OpenCamera();
        ASSERT_TRUE(device);
        // The pointer is borrowed from the opened device; the fixture does not free it.
        handler = static_cast<PTPPrivInfo*>(device->privateData)->handler;
        // Taken last, so that notifications sent while the camera opens are not counted by
        // Notified().
        before = host().lastNotification();
    }
    // Lists storage, /DCIM and its files, as a browser would.
    const ICAObjectInfo* ListDcim() { return Child(Child(device, 0), 0); }
    // What was notified since the camera opened (the host outlives each test).
    std::vector<orvel::icahost::HostNotification> Notified() { return host().notificationsAfter(before); }
    // The stored container of a notification, through the 'mged' message.
    std::pair<ICAError, std::vector<uint8_t>> EventData(uint32_t cookie, uint32_t room = 24) {
        // The 0xEE fill shows which bytes the module left alone.
        std::vector<uint8_t> bytes(room, 0xEE);
        ICAObjectSendMessagePB pb;
        pb.message = {ICAFourCC("mged"), 0, bytes.data(), room, cookie};
        ICAError result = host().sendMessage(device->icaObject, pb);
        return {result, bytes};
    }

    const ICAObjectInfo* device = nullptr;
    CPTPHandler* handler = nullptr;
    uint64_t before = 0;
};

// The length is 12 bytes of header plus 4 for each kept parameter: a count of 1 gives 16, and 3
// gives 24. A count of 4 also gives 24. The largest case, 0xFFFFFFFE, must be cut to three before
// it is used in the length. It is one below 0xFFFFFFFF because Event() takes that as its default.
TEST(EventContainers, KeepAtMostThreeParametersAndTheLengthOfThoseKept) {
    struct Case {
        uint32_t count;
        uint32_t length;
    } cases[] = {{0, 12}, {1, 16}, {3, 24}, {4, 24}, {0xFFFFFFFF - 1, 24}};
    for (const Case& c : cases) {
        const EventRecord record = EventContainer(Event(0x4002, {5, 6, 7}, c.count));
        EXPECT_EQ(record.length, c.length) << c.count;
        const std::vector<uint8_t> bytes = EventContainerBytes(record);
        EXPECT_EQ(bytes.size(), c.length);
        // The container is little-endian: the length starts at byte 0, the type at 4, the code at
        // 6 and the transaction at 8. Code 0x4002 is therefore 02 followed by 40.
        EXPECT_EQ(bytes[0], c.length);
        EXPECT_EQ(bytes[4], 4) << "event container";
        EXPECT_EQ(bytes[6], 0x02);
        EXPECT_EQ(bytes[7], 0x40);
        EXPECT_EQ(bytes[8], 0x77);
    }
}

TEST_F(Events, AnAddedObjectUnderAListedFolderIsDescribedStoredAndNotifiedOnce) {
    const ICAObjectInfo* dcim = ListDcim();
    // Listing the folder's children first is what makes the module describe just the new object.
    // The next test leaves this out and gets a full refresh.
    Child(dcim, 0);
    camera.AddObject({3, 0x00010001, 0x3801, 1, u"B.JPG", std::vector<uint8_t>(20, 2), {}, u""});
    ASSERT_EQ(processEvent(*handler, EventContainer(Event(0x4002, {3}))), kICANoError);
    auto notified = Notified();
    ASSERT_EQ(notified.size(), 1u);
    EXPECT_EQ(notified[0].type, kICANotificationTypeObjectAdded);
    EXPECT_EQ(notified[0].device, device->icaObject);
    const ICAObjectInfo* added = host().object(notified[0].object);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->name, "B.JPG");
    EXPECT_EQ(host().child(dcim->icaObject, 1, nullptr), added) << "the module's index of the new child";
    auto [result, bytes] = EventData(notified[0].cookie);
    ASSERT_EQ(result, kICANoError);
    const std::vector<uint8_t> stored = EventContainerBytes(EventContainer(Event(0x4002, {3})));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(stored.size())), stored);
    // One parameter makes a container of 16 bytes in a room of 24, so byte 16 must still hold the
    // fill.
    EXPECT_EQ(bytes[stored.size()], 0xEE) << "nothing written past the container";

    ASSERT_EQ(processEvent(*handler, EventContainer(Event(0x4002, {3}))), kICANoError);
    EXPECT_EQ(Notified().size(), 1u) << "a handle the tree holds sends nothing";
}

TEST_F(Events, AnAddedObjectUnderAFolderNeverListedRefreshesTheWholeTree) {
    Child(device, 0);  // the storage is listed, /DCIM's children are not
    camera.AddObject({3, 0x00010001, 0x3801, 1, u"B.JPG", std::vector<uint8_t>(20, 2), {}, u""});
    // Opening the device and listing the storage may already have asked for handles, so only a
    // rise above this count proves a refresh.
    const size_t handlesAsked = camera.CountOf(0x1007);
    ASSERT_EQ(processEvent(*handler, EventContainer(Event(0x4002, {3}))), kICANoError);
    EXPECT_GT(camera.CountOf(0x1007), handlesAsked);
    bool askedAll = false;
    // The whole command log is searched, since listings of single folders can stand beside the one
    // that names all storages and no parent.
    for (const PtpiCommand& cmd : camera.Commands())
        askedAll |= cmd.opCode == 0x1007 && cmd.params[0] == 0xFFFFFFFF && cmd.params[2] == 0;
    EXPECT_TRUE(askedAll) << "the refresh lists every object";
}

TEST_F(Events, ARemovedObjectLeavesTheTreeAndIsNotifiedOnTheDevice) {
    const ICAObjectInfo* dcim = ListDcim();
    // The object numbers are saved now because the host no longer knows these objects when they
    // are compared below.
    const ICAObject fileNumber = Child(dcim, 0)->icaObject;
    const ICAObject dcimNumber = dcim->icaObject;
    // The camera's last objects go: an emptied card is brought in step too.
    camera.RemoveObject(2);
    camera.RemoveObject(1);
    // The event names only handle 2, yet /DCIM must go as well: the module has to compare its tree
    // with what the camera still holds.
    ASSERT_EQ(processEvent(*handler, EventContainer(Event(0x4003, {2}))), kICANoError);
    EXPECT_FALSE(host().object(fileNumber));
    EXPECT_FALSE(host().object(dcimNumber));
    auto notified = Notified();
    // Two notifications name the objects that went, and the last names the device. The cookie of
    // that last one leads to the stored container.
    ASSERT_EQ(notified.size(), 3u);
    EXPECT_EQ(notified[0].type, kICANotificationTypeObjectRemoved);
    EXPECT_EQ(notified[0].object, dcimNumber) << "in ascending key order";
    EXPECT_EQ(notified[1].object, fileNumber);
    EXPECT_EQ(notified[2].type, kICANotificationTypeObjectRemoved);
    EXPECT_EQ(notified[2].object, device->icaObject);
    EXPECT_EQ(EventData(notified[2].cookie).first, kICANoError);
}

TEST_F(Events, CodesWithoutANotificationAreStoredButNotSentAndTheRingKeepsTwenty) {
    EXPECT_EQ(processEvent(*handler, EventContainer(Event(0, {}))), kICAParamError);
    EXPECT_EQ(SendICANotification(device->icaObject, 0xC0DE), kICAUnsupportedEvent);
    // CaptureComplete is notified; a vendor code is stored only. Cookies count from the host's 1.
    ASSERT_EQ(processEvent(*handler, EventContainer(Event(0x400D, {}))), kICANoError);
    ASSERT_EQ(Notified().size(), 1u);
    const uint32_t firstCookie = Notified()[0].cookie;
    EXPECT_EQ(Notified()[0].type, kICANotificationTypeCaptureComplete);
    ASSERT_EQ(processEvent(*handler, EventContainer(Event(0xC0DE, {1, 2, 3}, 5))), kICANoError);
    EXPECT_EQ(Notified().size(), 1u) << "no notification type";
    // The vendor event sent no notification but still took the next cookie, which is how its
    // container can be found.
    const uint32_t vendorCookie = firstCookie + 1;
    auto [result, bytes] = EventData(vendorCookie);
    ASSERT_EQ(result, kICANoError);
    EXPECT_EQ(bytes[0], 24) << "five parameters claimed, three kept";
    EXPECT_EQ(EventData(vendorCookie, 23).first, kICAParamError) << "room smaller than the container";

    // The first event and the vendor event make two, so these 18 fill the ring to twenty. The one
    // after the loop is the twenty-first and takes the oldest place, while the vendor event stays.
    for (int i = 0; i < 18; ++i) processEvent(*handler, EventContainer(Event(0x4006, {0x5011})));
    EXPECT_EQ(EventData(firstCookie).first, kICANoError) << "twenty events kept";
    processEvent(*handler, EventContainer(Event(0x4006, {0x5011})));
    EXPECT_EQ(EventData(firstCookie).first, kICAParamError) << "the twenty-first overwrote the first";
    EXPECT_EQ(EventData(vendorCookie).first, kICANoError);
    EXPECT_EQ(EventData(0x12345).first, kICAParamError);
}

TEST_F(Events, TheEventThreadHandlesWhatTheCameraSendsUntilTheDeviceCloses) {
    const ICAObjectInfo* dcim = ListDcim();
    Child(dcim, 0);
    camera.AddObject({3, 0x00010001, 0x3801, 1, u"B.JPG", {}, {}, u""});
    // The wait count is the test's only view of the thread: 1 means it has started and is waiting
    // for its first event.
    ASSERT_TRUE(waitFor([&] { return camera.EventWaits() == 1; })) << "the open started the thread";
    // Two events bring the count from 1 to 3. The thread begins its third wait only after it has
    // handled the second event, so the notifications can then be read.
    camera.PushEvent(Event(0x4002, {3}));
    camera.PushEvent(Event(0x400D, {}));
    // No loop runs here, so the thread's host calls act at once, before it waits again.
    ASSERT_TRUE(waitFor([&] { return camera.EventWaits() == 3; }));
    bool added = false, complete = false;
    for (const auto& n : Notified()) {
        added |= n.type == kICANotificationTypeObjectAdded;
        complete |= n.type == kICANotificationTypeCaptureComplete;
    }
    EXPECT_TRUE(added);
    EXPECT_TRUE(complete);
    // The thread is blocked in a wait at this point, so closing has to end that wait before the
    // device can be released.
    host().closeAll();
    EXPECT_TRUE(camera.Released()) << "the thread ended and the device went";
}

TEST_F(Events, StoresThatComeAndGoAreNotifiedOnTheirObjects) {
    const ICAObject first = Child(device, 0)->icaObject;
    // The camera must list the new storage before the event arrives, because an added storage that
    // it does not list is ignored, as 0x00030001 shows below.
    camera.SetStorages({0x00010001, 0x00020001});
    ASSERT_EQ(processEvent(*handler, EventContainer(Event(0x4004, {0x00020001}))), kICANoError);
    auto notified = Notified();
    ASSERT_EQ(notified.size(), 1u);
    EXPECT_EQ(notified[0].type, kICANotificationTypeStoreAdded);
    const ICAObjectInfo* added = host().object(notified[0].object);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->name, "0x00020001");
    EXPECT_EQ(host().child(device->icaObject, 1, nullptr), added);

    ASSERT_EQ(processEvent(*handler, EventContainer(Event(0x4004, {0x00030001}))), kICANoError);
    EXPECT_EQ(Notified().size(), 1u) << "a storage the camera does not list sends nothing";

    // The camera still lists this storage, so the removal is notified on the word of the event
    // alone.
    ASSERT_EQ(processEvent(*handler, EventContainer(Event(0x4005, {0x00010001}))), kICANoError);
    notified = Notified();
    ASSERT_EQ(notified.size(), 2u);
    EXPECT_EQ(notified[1].type, kICANotificationTypeStoreRemoved);
    EXPECT_EQ(notified[1].object, first);
    EXPECT_TRUE(host().object(first)) << "the storage stays until the host cleans it up";
    ASSERT_EQ(processEvent(*handler, EventContainer(Event(0x4005, {0x00070001}))), kICANoError);
    EXPECT_EQ(Notified().size(), 2u) << "an unknown storage sends nothing";
}

TEST_F(Events, ReopeningTheDeviceMovesTheEventThreadToTheNewOne) {
    ASSERT_TRUE(waitFor([&] { return camera.EventWaits() == 1; }));
    ASSERT_EQ(handler->ReopenDevice(), kICANoError);
    // The second wait is the one on the reopened device. The event pushed after it brings the
    // count to 3, and the single notification shows that reopening itself sent none.
    ASSERT_TRUE(waitFor([&] { return camera.EventWaits() == 2; })) << "the thread waits again";
    camera.PushEvent(Event(0x400D, {}));
    ASSERT_TRUE(waitFor([&] { return camera.EventWaits() == 3; }));
    ASSERT_EQ(Notified().size(), 1u);
    EXPECT_EQ(Notified()[0].type, kICANotificationTypeCaptureComplete);
}

}  // namespace
}  // namespace kavrel
