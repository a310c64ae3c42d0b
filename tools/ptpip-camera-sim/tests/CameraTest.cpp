/*
 * Drives Camera through handle() without any socket and checks response codes, datasets, object
 * ranges, log records, events and injected faults. The SimCamera fixture serves one picture with
 * default card options, while SimCard gives the camera a folder to follow and options for deleting
 * and capturing. Most operations need an open session: SimCamera's tests open it themselves,
 * SimCard's start() does it for them. Faults are added to the fixture's plan after the camera is
 * built and still reach it, each being used up by a request or event it applies to. Datasets are
 * read back with DatasetReader, and events stay queued in the camera until a test takes them.
 */
#include "Camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "DatasetReader.h"
#include "FileText.h"
#include "JpegWithThumbnail.h"
#include "PatternFile.h"

using orvel::test::fileText;

using namespace camsim;
namespace fs = std::filesystem;

namespace {

struct SimCamera : testing::Test {
    orvel::test::TempFolder dir;
    // Declared before the camera, which goes on reading this plan, so that it is destroyed after
    // the camera.
    FaultPlan faults;
    std::optional<Camera> camera;
    uint32_t folder = 0, picture = 0;  // /DCIM/100ORVEL and its a.jpg (3000 bytes)

    void SetUp() override {
        patternFile(dir, "a.jpg", 3000);
        std::string error;
        auto tree = ObjectTree::load(dir.path(), error);
        // The folder holds a single file, so files()[0] is a.jpg and its parent is the folder it
        // is shown in. Both handles must be read before the tree is moved into the camera.
        picture = tree->files()[0]->handle;
        folder = tree->files()[0]->parent;
        camera.emplace(std::move(*tree), DeviceIdentity{"Orvel", "Cam", "1.0", "S"}, faults);
        camera->connectionOpened();
    }

    // Sends a request without outgoing data as transaction 7, the number that shows up as tid=7 in
    // the log. Tests that don't look at the record leave it out and a scratch one is filled
    // instead.
    Reply ask(uint16_t code, std::vector<uint32_t> params = {}, OperationRecord* record = nullptr) {
        OperationRecord scratch;
        return camera->handle({ptpip::kDataPhaseNoneOrIn, code, 7, std::move(params)},
                              record ? *record : scratch);
    }
};

}  // namespace

// Follows one camera through opening, reopening and closing. GetDeviceInfo is the one request here
// that is answered before a session exists.
TEST_F(SimCamera, SessionRules) {
    EXPECT_EQ(ask(kOpGetDeviceInfo).code, kRspOk);
    EXPECT_EQ(ask(kOpGetStorageIDs).code, kRspSessionNotOpen);
    EXPECT_EQ(ask(kOpGetTransferJob, {0x2001}).code, kRspSessionNotOpen);
    EXPECT_EQ(ask(kOpOpenSession, {0}).code, kRspInvalidParameter);
    EXPECT_EQ(ask(kOpOpenSession, {1}).code, kRspOk);
    const Reply again = ask(kOpOpenSession, {2});
    EXPECT_EQ(again.code, kRspSessionAlreadyOpen);
    // The refusal names the session that is already open, 1, not the 2 just asked for.
    EXPECT_EQ(again.params, std::vector<uint32_t>{1});
    EXPECT_EQ(ask(kOpCloseSession).code, kRspOk);
    EXPECT_EQ(ask(kOpGetStorageIDs).code, kRspSessionNotOpen);
    EXPECT_EQ(ask(kOpOpenSession, {1}).code, kRspOk);
    camera->connectionOpened();  // a new initiator starts without a session
    EXPECT_EQ(ask(kOpGetStorageIDs).code, kRspSessionNotOpen);
}

// Each row is one request with its expected code and whether a dataset comes with it. The rows
// share one session, and none of them changes the camera's state.
TEST_F(SimCamera, AnswersEveryRequestWithTheRightCode) {
    ask(kOpOpenSession, {1});
    struct Case {
        uint16_t op;
        std::vector<uint32_t> params;
        uint16_t code;
        bool data;
    } cases[] = {
        {kOpGetStorageIDs, {}, kRspOk, true},
        {kOpGetStorageInfo, {kStorageId}, kRspOk, true},
        {kOpGetStorageInfo, {0x00020001}, kRspInvalidStorageId, false},
        {kOpGetObjectHandles, {0xFFFFFFFF, 0, 0xFFFFFFFF}, kRspOk, true},
        {kOpGetObjectHandles, {0x00020001, 0, 0}, kRspInvalidStorageId, false},
        {kOpGetObjectHandles, {kStorageId, 0, picture}, kRspInvalidParentObject, false},
        {kOpGetObjectHandles, {kStorageId, 0, 0x7777}, kRspInvalidParentObject, false},
        {kOpGetNumObjects, {0xFFFFFFFF, 0, 0}, kRspOk, false},
        {kOpGetNumObjects, {kStorageId, 0, picture}, kRspInvalidParentObject, false},
        {kOpGetObjectInfo, {picture}, kRspOk, true},
        {kOpGetObjectInfo, {0}, kRspInvalidObjectHandle, false},
        {kOpGetObject, {folder}, kRspInvalidObjectHandle, false},
        {kOpGetPartialObject, {0x7777, 0, 10}, kRspInvalidObjectHandle, false},
        {kOpGetPartialObject, {picture, 3001, 10}, kRspInvalidParameter, false},
        {kOpGetThumb, {picture}, kRspNoThumbnailPresent, false},  // random bytes have no metadata
        {kOpGetThumb, {0x7777}, kRspInvalidObjectHandle, false},
        {0x100B, {picture}, kRspOperationNotSupported, false},  // DeleteObject
        {0x9999, {}, kRspOperationNotSupported, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.op);
        const Reply r = ask(c.op, c.params);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.dataset.has_value(), c.data);
        // The rows that ask for object bytes all have a bad handle or offset, so no reply may
        // carry an object range.
        EXPECT_FALSE(r.object);
    }
    // Folders count as objects: with no parent given, two folders and one picture make 3. With the
    // inner folder as parent, just the picture is left.
    EXPECT_EQ(ask(kOpGetNumObjects, {0xFFFFFFFF, 0, 0}).params, (std::vector<uint32_t>{3}))
        << "/DCIM, its folder and the picture";
    EXPECT_EQ(ask(kOpGetNumObjects, {kStorageId, 0, folder}).params, (std::vector<uint32_t>{1}));
    OperationRecord record;
    // GetObjectInfo succeeds in the table above; the same operation announced with an outgoing
    // data phase is refused.
    EXPECT_EQ(camera->handle({ptpip::kDataPhaseOut, kOpGetObjectInfo, 8, {picture}}, record).code,
              kRspOperationNotSupported);
}

// The length sent is the smaller of the length asked for and what is left after the offset: from
// 2500 in 3000 bytes, 0x100000 becomes 500. An offset equal to the size is a valid empty read,
// while 3001 is refused in the table of the test above. In the last row, 10 + 0xFFFFFFFF would
// wrap to 9 in 32 bits, so the limit can't be checked by a plain 32-bit sum.
TEST_F(SimCamera, ObjectReadsAreClampedToTheObject) {
    ask(kOpOpenSession, {1});
    struct Case {
        uint16_t op;
        std::vector<uint32_t> params;
        uint32_t offset, length;
        std::vector<uint32_t> responseParams;
    } cases[] = {
        {kOpGetObject, {picture}, 0, 3000, {}},
        {kOpGetPartialObject, {picture, 0, 1000}, 0, 1000, {1000}},
        {kOpGetPartialObject, {picture, 2500, 0x100000}, 2500, 500, {500}},
        {kOpGetPartialObject, {picture, 3000, 0x100000}, 3000, 0, {0}},
        {kOpGetPartialObject, {picture, 10, 0xFFFFFFFF}, 10, 2990, {2990}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset);
        const Reply r = ask(c.op, c.params);
        EXPECT_EQ(r.code, kRspOk);
        ASSERT_TRUE(r.object);
        EXPECT_EQ(r.object->offset, c.offset);
        EXPECT_EQ(r.object->length, c.length);
        EXPECT_EQ(r.object->fileSize, 3000u);
        // A partial read reports the number of bytes sent as its response parameter; a whole
        // object reports none.
        EXPECT_EQ(r.params, c.responseParams);
    }
}

// The parameter of each job request is the result of the job before it. The first request has no
// earlier job, hence "for=-"; the second reports 0x2007 for handle 3.
TEST_F(SimCamera, TransferJobsAreLoggedWithTheirResults) {
    ask(kOpOpenSession, {1});
    OperationRecord first, second;
    const Reply offer = ask(kOpGetTransferJob, {0x2001}, &first);
    ASSERT_TRUE(offer.dataset);
    EXPECT_EQ(offer.dataset->front(), kJobTransferObject);
    // handle() leaves the response out of the record, so formatting it at this point gives
    // "response=none".
    EXPECT_EQ(formatRecord(first),
              "op=0x9010 tid=7 params=0x00002001 response=none jobresult=0x2001 for=- job=0x02 "
              "handle=0x00000003 size=3000 shape=whole path=/DCIM/100ORVEL/a.jpg");
    const Reply end = ask(kOpGetTransferJob, {0x2007}, &second);
    // The only picture has been offered once. Though its result was 0x2007, it isn't offered again
    // and the session ends.
    EXPECT_EQ(*end.dataset, std::vector<uint8_t>{kJobEndOfTransferSession});
    EXPECT_EQ(second.fields, " jobresult=0x2007 for=0x00000003 job=0x01");
}

// Faults wait in the plan until a matching request comes, and then fire once. The order of the
// requests therefore matters: a further read in between could use up a fault meant for a later
// check.
TEST_F(SimCamera, InjectedFaults) {
    ask(kOpOpenSession, {1});
    faults.add({FaultKind::Respond, 0, kOpGetPartialObject, 0x2007, 1});
    faults.add({FaultKind::StallOn, 0, kOpGetObjectInfo});
    // Stays armed through the next three requests, since none of them sends object data.
    faults.add({FaultKind::StallAfter, 100});

    OperationRecord record;
    // The forced code replaces a read that would have succeeded, and no object range comes with
    // it.
    const Reply forced = ask(kOpGetPartialObject, {picture, 0, 1000}, &record);
    EXPECT_EQ(forced.code, 0x2007);
    EXPECT_FALSE(forced.object);
    EXPECT_NE(record.fields.find("fault=respond"), std::string::npos);

    const Reply silent = ask(kOpGetObjectInfo, {picture});
    EXPECT_TRUE(silent.stall);
    EXPECT_FALSE(silent.probesAnswered);
    // The same request again is answered, as the fault is spent.
    EXPECT_FALSE(ask(kOpGetObjectInfo, {picture}).stall);

    const Reply stalling = ask(kOpGetPartialObject, {picture, 0, 1000});
    ASSERT_TRUE(stalling.dataFault);
    EXPECT_EQ(stalling.dataFault->kind, FaultKind::StallAfter);
    // The first 100 of the 1000 bytes still go out before the stall.
    EXPECT_EQ(stalling.dataFault->sendFirst, 100u);

    // A hang looks alive: probes are still answered.
    faults.add({FaultKind::HangOn, 0, kOpGetObjectInfo});
    faults.add({FaultKind::HangAfter, 1500});
    const Reply hanging = ask(kOpGetObjectInfo, {picture}, &record);
    EXPECT_TRUE(hanging.stall);
    EXPECT_TRUE(hanging.probesAnswered);
    EXPECT_NE(record.fields.find("fault=hang"), std::string::npos);
    // The mark of 1500 lies beyond bytes 0 to 1000, so this read passes untouched and the fault
    // stays armed. The next read starts at 1000 and reaches the mark after 1500 - 1000 = 500
    // bytes.
    EXPECT_EQ(ask(kOpGetPartialObject, {picture, 0, 1000}).dataFault, std::nullopt);
    const Reply hangingData = ask(kOpGetPartialObject, {picture, 1000, 1000});
    ASSERT_TRUE(hangingData.dataFault);
    EXPECT_EQ(hangingData.dataFault->kind, FaultKind::HangAfter);
    EXPECT_EQ(hangingData.dataFault->sendFirst, 500u);

    // A drip slows the next object data down, once.
    faults.add({FaultKind::Drip, 100, 0, 0, 1, 5});
    const Reply dripping = ask(kOpGetPartialObject, {picture, 0, 1000});
    ASSERT_TRUE(dripping.object);
    EXPECT_EQ(dripping.object->dripPiece, 100u);
    EXPECT_EQ(dripping.object->dripPauseMs, 5u);
    // A piece size of 0 stands for data sent without a drip.
    EXPECT_EQ(ask(kOpGetPartialObject, {picture, 0, 1000}).object->dripPiece, 0u);

    faults.add({FaultKind::ChunkEmpty});
    // The reply holds an empty dataset and a count of 0, although 1000 bytes are there to be read.
    const Reply empty = ask(kOpGetPartialObject, {picture, 0, 1000});
    ASSERT_TRUE(empty.dataset);
    EXPECT_TRUE(empty.dataset->empty());
    EXPECT_EQ(empty.params, std::vector<uint32_t>{0});

    faults.add({FaultKind::ChunkLong});
    // One byte more than asked for: 1000 becomes 1001. The file has 3000 bytes, so the extra one
    // comes from the file and no padding is needed.
    const Reply longer = ask(kOpGetPartialObject, {picture, 0, 1000});
    EXPECT_EQ(longer.object->length, 1001u);
    EXPECT_EQ(longer.object->padding, 0u);
    EXPECT_EQ(longer.params, std::vector<uint32_t>{1001});
    faults.add({FaultKind::ChunkLong});
    // Only 100 bytes are left after 2900, so the extra byte can't come from the file. It is
    // counted as padding, and the response reports 100 + 1 = 101.
    const Reply pastEnd = ask(kOpGetPartialObject, {picture, 2900, 1000});
    EXPECT_EQ(pastEnd.object->length, 100u);
    EXPECT_EQ(pastEnd.object->padding, 1u);
    EXPECT_EQ(pastEnd.params, std::vector<uint32_t>{101});

    faults.add({FaultKind::DeviceInfoShort});
    // Kept in a statement of its own so that the fault hits this request for certain; the second
    // request then gives the full dataset to compare with.
    const size_t cut = ask(kOpGetDeviceInfo).dataset->size();
    EXPECT_LT(cut, ask(kOpGetDeviceInfo).dataset->size());
}

// Uses a JPEG with a known thumbnail, as the random bytes of the SimCamera fixture have none. The
// size announced in ObjectInfo must match the bytes that GetThumb sends.
TEST(SimCameraThumbnails, GetThumbSendsTheThumbnailThatObjectInfoAnnounces) {
    orvel::test::TempFolder dir;
    const std::vector<uint8_t> thumbnail = fakeThumbnail();
    writeJpegWithThumbnail(dir.path() / "IMG_0001.JPG", thumbnail);
    std::string error;
    auto tree = ObjectTree::load(dir.path(), error);
    ASSERT_TRUE(tree) << error;
    const uint32_t handle = tree->files()[0]->handle;
    FaultPlan faults;
    Camera camera(std::move(*tree), {"Orvel", "Cam", "1.0", "S"}, faults);
    camera.connectionOpened();
    OperationRecord record;
    camera.handle({ptpip::kDataPhaseNoneOrIn, kOpOpenSession, 0, {1}}, record);

    const Reply info = camera.handle({ptpip::kDataPhaseNoneOrIn, kOpGetObjectInfo, 1, {handle}}, record);
    // The reader keeps a reference to the bytes, so the reply has to be a named variable that
    // outlives it.
    DatasetReader r{*info.dataset};
    // Skips storage ID, object format, protection status and object size, 12 bytes in all, to
    // reach the thumbnail's format and size.
    r.pos = 4 + 2 + 2 + 4;
    EXPECT_EQ(r.u16(), 0x3801);
    EXPECT_EQ(r.u32(), thumbnail.size());

    const Reply thumb = camera.handle({ptpip::kDataPhaseNoneOrIn, kOpGetThumb, 2, {handle}}, record);
    EXPECT_EQ(thumb.code, kRspOk);
    EXPECT_EQ(thumb.dataset, thumbnail);
}

namespace {

// A camera whose card follows a folder, with the card's options as given.
struct SimCard : testing::Test {
    // The sample lies in a folder of its own; inside the followed one it would be listed as a
    // picture.
    orvel::test::TempFolder dir, elsewhere;
    FaultPlan faults;
    std::optional<Camera> camera;
    fs::path sample;

    // Called by each test instead of SetUp(), because the options differ. It replaces any earlier
    // camera and leaves the new one with a session open. With a capacity of 0 captures are still
    // accepted.
    void start(bool writable, bool capture = false, uint32_t capacity = 0) {
        patternFile(dir, "a.jpg", 3000);
        sample = patternFile(elsewhere, "sample.jpg", 5000);
        Card card;
        card.writable = writable;
        // An unset sample, not a flag, is what makes the camera refuse captures.
        if (capture) card.captureSample = sample;
        card.capacity = capacity;
        std::string error;
        auto tree = ObjectTree::load(dir.path(), error);
        ASSERT_TRUE(tree) << error;
        card.folder = dir.path();
        camera.emplace(std::move(*tree), DeviceIdentity{"Orvel", "Cam", "1.0", "S"}, faults, std::move(card));
        camera->connectionOpened();
        ask(kOpOpenSession, {1});
    }

    Reply ask(uint16_t code, std::vector<uint32_t> params = {}) {
        OperationRecord record;
        return camera->handle({ptpip::kDataPhaseNoneOrIn, code, 7, std::move(params)}, record);
    }

    // Asks for the objects of all formats and folders. This is more than a read: the camera looks
    // at its folder again, so new files get handles and may queue events.
    std::vector<uint32_t> listed() {
        const Reply r = ask(kOpGetObjectHandles, {kStorageId, 0, 0});
        DatasetReader reader{*r.dataset};
        return reader.arrayU32();
    }

    // Lists first, so the names are looked up in a tree that matches the folder. The 0 for "not
    // found" can't be mistaken for an object, since the camera refuses 0 as a handle.
    uint32_t handleOf(const std::u16string& name) {
        for (uint32_t h : listed())
            if (camera->tree().find(h)->name == name) return h;
        return 0;
    }

    // Walks DeviceInfo up to its list of operations: 8 bytes of version and vendor extension
    // numbers, the extension's text, then the functional mode. The string has a variable length,
    // so it must be read rather than skipped by a fixed count.
    bool offers(uint16_t op) {
        const Reply info = ask(kOpGetDeviceInfo);
        DatasetReader r{*info.dataset};
        r.pos = 2 + 4 + 2;
        r.string();
        r.u16();
        const std::vector<uint16_t> ops = r.arrayU16();
        return std::find(ops.begin(), ops.end(), op) != ops.end();
    }
};

}  // namespace

// Runs the same steps on a read-only and a writable card. The operation list, the storage's access
// field, the object's protection field and the delete itself must all agree.
TEST_F(SimCard, DeletesOnlyFromAWritableCardAndSaysSoInItsDatasets) {
    struct Case {
        bool writable;
        uint16_t deleteCode, access, protection;
        bool removed;
    } cases[] = {
        {false, kRspOperationNotSupported, 0x0001, 0x0001, false},
        {true, kRspOk, 0x0000, 0x0000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writable);
        start(c.writable);
        const uint32_t picture = handleOf(u"a.jpg");
        ASSERT_NE(picture, 0u);
        EXPECT_EQ(offers(kOpDeleteObject), c.writable);

        const Reply storage = ask(kOpGetStorageInfo, {kStorageId});
        DatasetReader s{*storage.dataset};
        // Skips the storage type and the file system type, two bytes each, to reach the access
        // capability.
        s.pos = 4;
        EXPECT_EQ(s.u16(), c.access);
        const Reply info = ask(kOpGetObjectInfo, {picture});
        DatasetReader o{*info.dataset};
        // The protection status follows four bytes of storage ID and two of object format.
        o.pos = 6;
        EXPECT_EQ(o.u16(), c.protection);

        EXPECT_EQ(ask(kOpDeleteObject, {picture}).code, c.deleteCode);
        EXPECT_EQ(fs::exists(dir.path() / "a.jpg"), !c.removed);
        EXPECT_EQ(handleOf(u"a.jpg") == 0, c.removed);
        EXPECT_EQ(ask(kOpGetObjectInfo, {picture}).code, c.removed ? kRspInvalidObjectHandle : kRspOk);
        if (c.writable) {
            EXPECT_EQ(ask(kOpDeleteObject, {picture}).code, kRspInvalidObjectHandle) << "deleted already";
            // A folder is refused with the same code as an unknown handle, even on a writable
            // card.
            EXPECT_EQ(ask(kOpDeleteObject, {1}).code, kRspInvalidObjectHandle) << "a folder";
            EXPECT_EQ(ask(kOpDeleteObject, {0x7777}).code, kRspInvalidObjectHandle);
        }
        // Empties the folder for the next round, whose start() writes a.jpg again and needs the
        // folder to exist.
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
    }
}

TEST_F(SimCard, CaptureCopiesTheSampleUntilTheCardIsFull) {
    // The card isn't writable, yet captures succeed: that option governs deleting, not what the
    // camera itself stores.
    start(false, true, 3);
    EXPECT_TRUE(offers(kOpInitiateCapture));
    EXPECT_EQ(ask(kOpInitiateCapture, {0x00020001, 0}).code, kRspInvalidStorageId);
    // Storage 0 leaves the choice to the camera, while the unknown storage above is refused.
    EXPECT_EQ(ask(kOpInitiateCapture, {0, 0}).code, kRspOk);
    EXPECT_EQ(ask(kOpInitiateCapture, {kStorageId, 0}).code, kRspOk);
    EXPECT_EQ(ask(kOpInitiateCapture, {kStorageId, 0}).code, kRspStoreFull) << "a.jpg and two captures";
    for (const char* name : {"CAPT0001.jpg", "CAPT0002.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fileText(dir.path() / name), fileText(sample));
        const uint32_t handle = handleOf(ptpip::utf16FromUtf8(name));
        ASSERT_NE(handle, 0u);
        const Reply data = ask(kOpGetObject, {handle});
        ASSERT_TRUE(data.object);
        EXPECT_EQ(data.object->fileSize, 5000u);
    }
    // Room made on the card is room for the next capture.
    fs::remove(dir.path() / "CAPT0001.jpg");
    // The removal is noticed without a listing in between. The freed name CAPT0001.jpg is used
    // again, although CAPT0002.jpg exists.
    EXPECT_EQ(ask(kOpInitiateCapture, {kStorageId, 0}).code, kRspOk);
    EXPECT_TRUE(fs::exists(dir.path() / "CAPT0001.jpg"));
}

TEST_F(SimCard, CaptureIsOfferedOnlyWithASample) {
    start(false);
    EXPECT_FALSE(offers(kOpInitiateCapture));
    EXPECT_EQ(ask(kOpInitiateCapture, {kStorageId, 0}).code, kRspOperationNotSupported);
    EXPECT_FALSE(fs::exists(dir.path() / "CAPT0001.jpg"));
}

// Files come and go behind the camera's back, and the next request must already show it.
TEST_F(SimCard, TheObjectListFollowsTheFolder) {
    start(false);
    const uint32_t picture = handleOf(u"a.jpg");
    EXPECT_EQ(ask(kOpGetNumObjects, {kStorageId, 0, 0}).params, std::vector<uint32_t>{3});
    patternFile(dir, "b.jpg", 10);
    EXPECT_EQ(ask(kOpGetNumObjects, {kStorageId, 0, 0}).params, std::vector<uint32_t>{4});
    const uint32_t added = handleOf(u"b.jpg");
    ASSERT_NE(added, 0u);
    EXPECT_EQ(ask(kOpGetObjectInfo, {added}).code, kRspOk);
    fs::remove(dir.path() / "a.jpg");
    EXPECT_EQ(handleOf(u"a.jpg"), 0u);
    EXPECT_EQ(ask(kOpGetObjectInfo, {picture}).code, kRspInvalidObjectHandle);
    // A file that stays keeps its handle when another one disappears, so an initiator can go on
    // using it.
    EXPECT_EQ(handleOf(u"b.jpg"), added);
}

namespace {

// An event without its transaction number, so that events can be compared by code and parameters
// alone.
struct Announced {
    uint16_t code;
    std::vector<uint32_t> params;
    bool operator==(const Announced&) const = default;
};

// Takes the queued events out of the camera. Tests also call it just to drop what earlier steps
// have left behind.
std::vector<Announced> announced(Camera& camera) {
    std::vector<Announced> out;
    for (const ptpip::Event& e : camera.takeEvents()) out.push_back({e.code, e.params});
    return out;
}

}  // namespace

TEST_F(SimCard, ACaptureAnnouncesItsObjectAndThenItsEnd) {
    start(false, true);
    announced(*camera);
    OperationRecord record;
    // Goes past ask(), which always sends transaction 7, so that the number in the final event can
    // be told from a fixed one.
    const Reply r = camera->handle({ptpip::kDataPhaseNoneOrIn, kOpInitiateCapture, 42, {0, 0}}, record);
    ASSERT_EQ(r.code, kRspOk);
    // This listing looks at the folder while the capture's events are still queued. The count of
    // two below shows that it doesn't announce the new file again.
    const uint32_t capture = handleOf(u"CAPT0001.jpg");
    const auto events = camera->takeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, kEventObjectAdded);
    EXPECT_EQ(events[0].params, std::vector<uint32_t>{capture});
    EXPECT_EQ(events[1].code, kEventCaptureComplete);
    EXPECT_EQ(events[1].transaction, 42u) << "the capture's own transaction";
    EXPECT_TRUE(announced(*camera).empty()) << "each event is taken once";
}

TEST_F(SimCard, ChangesOfTheFolderAreAnnouncedOnceUnlessAFaultHidesThem) {
    start(true);
    listed();
    announced(*camera);
    // Must be read before the file is removed, since the handle can't be looked up afterwards.
    const uint32_t picture = handleOf(u"a.jpg");
    patternFile(dir, "b.jpg", 10);
    patternFile(dir, "sub/c.jpg", 10);
    fs::remove(dir.path() / "a.jpg");
    camera->followFolder();
    const uint32_t b = handleOf(u"b.jpg"), sub = camera->tree().find(handleOf(u"c.jpg"))->parent;
    // Removals come before additions, and a new folder before the file inside it. Two new files
    // thus give three additions, as "sub" is an object too.
    EXPECT_EQ(announced(*camera), (std::vector<Announced>{{kEventObjectRemoved, {picture}},
                                                          {kEventObjectAdded, {b}},
                                                          {kEventObjectAdded, {sub}},
                                                          {kEventObjectAdded, {handleOf(u"c.jpg")}}}));
    camera->followFolder();
    EXPECT_TRUE(announced(*camera).empty()) << "nothing changed since";

    // The initiator's own delete is its own knowledge: nothing is announced.
    EXPECT_EQ(ask(kOpDeleteObject, {b}).code, kRspOk);
    EXPECT_TRUE(announced(*camera).empty());

    faults.add({FaultKind::EventUnannounced});
    patternFile(dir, "d.jpg", 10);
    camera->followFolder();
    EXPECT_TRUE(announced(*camera).empty()) << "a change left unannounced";
    // This listing finds d.jpg but must not announce it late: the single event expected below
    // belongs to e.jpg.
    EXPECT_NE(handleOf(u"d.jpg"), 0u) << "yet listed";
    patternFile(dir, "e.jpg", 10);
    listed();
    EXPECT_EQ(announced(*camera).size(), 1u) << "the fault fires once; listing announces what it finds";
}

// Both faults strike at the first event of one capture. The unknown code is an extra event, so the
// usual two become three.
TEST_F(SimCard, EventFaultsBendTheNextEvent) {
    start(false, true);
    announced(*camera);
    faults.add({FaultKind::EventManyParams});
    faults.add({FaultKind::EventUnknownCode});
    ask(kOpInitiateCapture, {0, 0});
    const auto events = camera->takeEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].code, 0xC0DE) << "a code no standard names goes first";
    EXPECT_EQ(events[1].code, kEventObjectAdded);
    // ObjectAdded normally carries one parameter, the handle.
    EXPECT_EQ(events[1].params.size(), 5u);
    // The event that ends the capture is left alone, so the fault is spent by then.
    EXPECT_EQ(events[2].params.size(), 0u);
}
