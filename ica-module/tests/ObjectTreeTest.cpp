// The object tree the host builds through the module, and its reads.
#include <gtest/gtest.h>

#include "ModuleFixture.h"

namespace kavrel {
namespace {

using test::FakeAnswer;
using test::FakeObject;

// Has the host list and read a fake camera's objects through the module, then checks names, kinds,
// dates, bytes and error codes. The host asks for children by index, one level at a time: device,
// storage, folders, files. An object's privateData leads to its module record and from there to
// the CPTPHandler, which finds records by camera handle. Later changes on the camera are brought
// in by RefreshCameraContents, and host and handler must then still number children alike. Bytes
// makes contents that depend on position and seed, so a wrong offset or the wrong object shows up
// in a comparison.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed = 1) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
    return v;
}

class ObjectTree : public test::ModuleFixture {
protected:
    // Builds DCIM, a folder without a name inside it, and two pictures in that folder. The picture
    // names share their first 26 characters, so shortened names could come out the same. The first
    // has a 40-byte thumbnail and a full date; the second has no thumbnail and a date of four
    // characters.
    void AddPictures() {
        camera.AddObject({1, 0x00010001, 0x3001, 0, u"DCIM", {}, {}, u""});
        camera.AddObject({2, 0x00010001, 0x3001, 1, u"", {}, {}, u""});
        camera.AddObject({3, 0x00010001, 0x3801, 2, u"A picture with a long name.JPG", Bytes(300), Bytes(40),
                          u"20240102T030405"});
        camera.AddObject(
            {4, 0x00010001, 0x3801, 2, u"A picture with a long name2.JPG", Bytes(500, 9), {}, u"2024"});
    }
    const ICAObjectInfo* Read(const ICAObjectInfo* object, uint32_t type, uint32_t offset, uint32_t length,
                              std::vector<uint8_t>& out, ICAError& result) {
        result = host().read(object->icaObject, type, offset, length, out);
        return object;
    }
};

TEST_F(ObjectTree, NamesStoragesByIdAndKeysThemWithLow16BitsSet) {
    AddPictures();
    const ICAObjectInfo* device = OpenCamera();
    ASSERT_TRUE(device);
    const ICAObjectInfo* storage = Child(device, 0);
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->name, "0x00010001");
    EXPECT_EQ(storage->type, kICADirectory);
    EXPECT_EQ(storage->flags, 1u);
    auto* record = static_cast<PTPPrivInfo*>(device->privateData);
    // The key is the storage identifier with its low half set to ones: 0x00010001 becomes
    // 0x0001FFFF, while the name keeps the identifier as the camera gave it.
    EXPECT_TRUE(record->handler->FindObject(0x0001FFFF));
    // There is one storage, so index 1 is the first past the end. Listings rely on this code to
    // know where to stop.
    ICAError error = 0;
    EXPECT_FALSE(host().child(device->icaObject, 1, &error));
    EXPECT_EQ(error, kICAIndexOutOfRange);
}

TEST_F(ObjectTree, NamesAFolderWithoutANameByItsHandleAndKeepsFileNamesWhole) {
    AddPictures();
    const ICAObjectInfo* device = OpenCamera();
    const ICAObjectInfo* dcim = Child(Child(device, 0), 0);
    EXPECT_EQ(dcim->name, "DCIM");
    const ICAObjectInfo* unnamed = Child(dcim, 0);
    // The folder's handle is 2, which becomes its name in decimal.
    EXPECT_EQ(unnamed->name, "2");
    const ICAObjectInfo* first = Child(unnamed, 0);
    const ICAObjectInfo* second = Child(unnamed, 1);
    EXPECT_EQ(first->name, "A picture with a long name.JPG");
    EXPECT_EQ(second->name, "A picture with a long name2.JPG");
    EXPECT_EQ(first->dataSize, 300u);
    // The camera's 15 characters, "20240102T030405", are regrouped with separators.
    EXPECT_EQ(first->creationDate, "2024:01:02 03:04:05");
    EXPECT_EQ(second->creationDate, "") << "a date under 15 characters leaves it untouched";
}

TEST_F(ObjectTree, GivesKindsAndThumbnailSizesByFormat) {
    struct Case {
        uint16_t format;
        bool cameraThumbnail;
        uint32_t subtype;
        uint32_t thumbnailSize;
        uint32_t flags;
    };
    // A picture reports a thumbnail size with or without a thumbnail from the camera, while the
    // movie 0x300A reports one just when the camera has it. Flag 2 marks a camera thumbnail, and
    // flag 8 appears for 0x3800 and 0x3806 but not for 0x3801; the last row has both.
    const Case cases[] = {
        {0x3801, false, kICAFileImage, 49166, 0}, {0x3801, true, kICAFileImage, 49166, 2},
        {0x300A, false, kICAFileMovie, 0, 0},     {0x300A, true, kICAFileMovie, 49166, 2},
        {0x3008, false, kICAFileAudio, 0, 0},     {0x3000, false, kICAFileOther, 0, 0},
        {0x300C, false, kICAFileOther, 0, 0},     {0xB801, false, kICAFileImage, 49166, 0},
        {0x3800, false, kICAFileImage, 49166, 8}, {0x3806, true, kICAFileImage, 49166, 2 | 8},
    };
    // Handles rise with the rows, so the storage's child number i belongs to row i.
    uint32_t handle = 10;
    for (const Case& c : cases)
        camera.AddObject({handle++, 0x00010001, c.format, 0, u"F", Bytes(10),
                          c.cameraThumbnail ? Bytes(5) : std::vector<uint8_t>{}});
    const ICAObjectInfo* storage = Child(OpenCamera(), 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const ICAObjectInfo* file = Child(storage, uint32_t(i));
        EXPECT_EQ(file->subtype, cases[i].subtype) << std::hex << cases[i].format;
        EXPECT_EQ(file->thumbnailSize, cases[i].thumbnailSize) << std::hex << cases[i].format;
        EXPECT_EQ(file->flags, cases[i].flags) << std::hex << cases[i].format;
    }
    // A vendor code with the picture bits but another high byte is a picture without a 'thum' read.
    std::vector<uint8_t> out;
    // Child 7 is the 0xB801 row. It reports a thumbnail size, yet reading the thumbnail is
    // refused.
    EXPECT_EQ(host().read(Child(storage, 7)->icaObject, kICAThumbnail, 0, 49166, out), kICAParamError);
}

TEST_F(ObjectTree, ReadsInPiecesWithPartialReads) {
    AddPictures();
    const ICAObjectInfo* unnamed = Child(Child(Child(OpenCamera(), 0), 0), 0);
    const ICAObjectInfo* file = Child(unnamed, 0);
    std::vector<uint8_t> out;
    // A request running past the end is cut to the file's size here, unlike in the cached reads of
    // the next test.
    ASSERT_EQ(host().read(file->icaObject, kICAFile, 0, 1000, out), kICANoError);
    EXPECT_EQ(out, Bytes(300)) << "1000 asked of a 300-byte file gives its 300";
    ASSERT_EQ(host().read(file->icaObject, kICAFile, 100, 50, out), kICANoError);
    const auto whole = Bytes(300);
    // Offset 100 and length 50 give bytes 100 to 149, and the output holds just this read, not the
    // earlier one as well.
    EXPECT_EQ(out, std::vector<uint8_t>(whole.begin() + 100, whole.begin() + 150));
}

TEST_F(ObjectTree, CachesWholeObjectsWithoutPartialReads) {
    // Leaving out 0x101B, the partial read, makes the module fetch whole objects with 0x1009. The
    // list must be set before the camera is opened.
    camera.SetDeviceInfo({0x1001, 0x1002, 0x1004, 0x1005, 0x1007, 0x1008, 0x1009}, u"Cam");
    AddPictures();
    const ICAObjectInfo* unnamed = Child(Child(Child(OpenCamera(), 0), 0), 0);
    const ICAObjectInfo* file = Child(unnamed, 0);
    std::vector<uint8_t> out;
    ASSERT_EQ(host().read(file->icaObject, kICAFile, 0, 200, out), kICANoError);
    // The two reads, 200 bytes and then 100, cover the 300-byte file from a single transfer.
    ASSERT_EQ(host().read(file->icaObject, kICAFile, 200, 100, out), kICANoError);
    const auto whole = Bytes(300);
    EXPECT_EQ(out, std::vector<uint8_t>(whole.begin() + 200, whole.end()));
    EXPECT_EQ(camera.CountOf(0x1009), 1u) << "the second read comes from the cache";
    // Bytes 250 to 349 are asked of a file that ends at 299, so the read is refused and not
    // shortened.
    EXPECT_EQ(host().read(file->icaObject, kICAFile, 250, 100, out), kICAParamError);
    ASSERT_EQ(host().read(file->icaObject, kICAFile, 0, 10, out), kICANoError);
    EXPECT_EQ(camera.CountOf(0x1009), 2u) << "a read past the end empties the cache";
}

TEST_F(ObjectTree, AShortOrFailedObjectIsAnErrorNeverStaleBytes) {
    camera.SetDeviceInfo({0x1001, 0x1002, 0x1004, 0x1005, 0x1007, 0x1008, 0x1009}, u"Cam");
    AddPictures();
    const ICAObjectInfo* file = Child(Child(Child(Child(OpenCamera(), 0), 0), 0), 0);
    struct Case {
        const char* what;
        FakeAnswer answer;
    };
    // The three answers fail in different ways: a good response with 100 of the 300 bytes, an
    // error response, and a broken transfer. The reader sees the same error for each.
    FakeAnswer shortObject;
    shortObject.data = Bytes(100);
    FakeAnswer refused;
    refused.response = 0x2009;
    FakeAnswer broken;
    broken.transportFails = true;
    for (const Case& c : {Case{"short", shortObject}, Case{"refused", refused}, Case{"broken", broken}}) {
        // Each round asks for the same range, so bytes kept from an earlier round would show up in
        // the output.
        camera.Answer(0x1009, [&](const PtpiCommand&) { return c.answer; });
        std::vector<uint8_t> out;
        EXPECT_EQ(host().read(file->icaObject, kICAFile, 0, 300, out), kICACommunicationErr) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
}

TEST_F(ObjectTree, ReadsThumbnailsFromTheCameraOrTheJpegItself) {
    AddPictures();
    const ICAObjectInfo* unnamed = Child(Child(Child(OpenCamera(), 0), 0), 0);
    std::vector<uint8_t> out;
    // The request must leave room for the reported thumbnail size, 49166, and one byte less is
    // refused. The real thumbnail is much smaller, and the read returns just its 40 bytes.
    EXPECT_EQ(host().read(Child(unnamed, 0)->icaObject, kICAThumbnail, 0, 49165, out), kICAParamError);
    ASSERT_EQ(host().read(Child(unnamed, 0)->icaObject, kICAThumbnail, 0, 49166, out), kICANoError);
    EXPECT_EQ(out, Bytes(40));
    // The second picture has no camera thumbnail, so its whole 500-byte file is returned.
    ASSERT_EQ(host().read(Child(unnamed, 1)->icaObject, ICAFourCC("jpeg"), 0, 49166, out), kICANoError);
    EXPECT_EQ(out, Bytes(500, 9)) << "without a camera thumbnail a JPG is its own";
    EXPECT_EQ(host().read(Child(unnamed, 1)->icaObject, ICAFourCC("abcd"), 0, 10, out), kICAParamError);
}

TEST_F(ObjectTree, DeletesAndCapturesByTheCameraResponse) {
    struct Case {
        uint16_t response;
        ICAError deleteResult;
        ICAError captureResult;
    };
    // 0x200C has a meaning of its own for capture, where it becomes "memory full"; for delete it
    // is a plain invalid response, as 0x2019 is for both.
    const Case cases[] = {{0x2001, kICANoError, kICANoError},
                          {0x200C, kICAInvalidResponse, kICAMemoryFull},
                          {0x2019, kICAInvalidResponse, kICAInvalidResponse}};
    AddPictures();
    const ICAObjectInfo* unnamed = Child(Child(Child(OpenCamera(), 0), 0), 0);
    const ICAObjectInfo* file = Child(unnamed, 0);
    auto* record = static_cast<PTPPrivInfo*>(file->privateData);
    for (const Case& c : cases) {
        // A successful delete takes the record out of the handler's lookup, so it is entered again
        // before each round. The record itself is still usable after the delete.
        record->handler->EnterObject(record);
        for (uint16_t op : {uint16_t(0x100B), uint16_t(0x100E)})
            camera.Answer(op, [&](const PtpiCommand&) {
                FakeAnswer a;
                a.response = c.response;
                return a;
            });
        EXPECT_EQ(record->handler->DeleteObject(record), c.deleteResult);
        // The record must be gone after a good response and still be found after a failing one,
        // since the camera then still has the file.
        EXPECT_EQ(record->handler->FindObject(3) != nullptr, c.deleteResult != kICANoError);
        EXPECT_EQ(record->handler->InitiateCapture(), c.captureResult);
    }
}

TEST_F(ObjectTree, RefreshDropsRemovedObjectsAndAddsNewOnes) {
    AddPictures();
    const ICAObjectInfo* unnamed = Child(Child(Child(OpenCamera(), 0), 0), 0);
    const ICAObjectInfo* first = Child(unnamed, 0);
    // Lists the second picture as well, so the host knows both children before one is removed.
    Child(unnamed, 1);
    // Copied before the refresh, which removes the object that first points to.
    const ICAObject firstNumber = first->icaObject;
    auto* handler = static_cast<PTPPrivInfo*>(first->privateData)->handler;
    // One file goes and another comes in the same folder, so the number of files stays the same
    // and the refresh has to notice the change by handle.
    camera.RemoveObject(3);
    camera.AddObject({5, 0x00010001, 0x3801, 2, u"NEW.JPG", Bytes(20), {}, u""});
    ASSERT_EQ(handler->RefreshCameraContents(), kICANoError);
    EXPECT_FALSE(host().object(firstNumber)) << "the removed file is gone from the host";
    EXPECT_FALSE(handler->FindObject(3));
    ASSERT_TRUE(handler->FindObject(5));
    EXPECT_EQ(handler->FindObject(5)->objectInfo->name, "NEW.JPG");
}

// The host numbers a folder's children as the module does; after a delete, a removal on the camera
// and a refresh both must still agree, or listings fail or repeat files.
class ObjectTreeInStep : public ObjectTree {
protected:
    void SetUp() override {
        // The base SetUp comes first because it installs the transport and callbacks that
        // OpenCamera needs.
        ObjectTree::SetUp();
        // 0x100B lets files be deleted, and 0x101B lets the listings read them in parts.
        camera.SetDeviceInfo({0x1001, 0x1002, 0x1004, 0x1005, 0x1007, 0x1008, 0x1009, 0x100B, 0x101B},
                             u"Cam");
        camera.AddObject({1, 0x00010001, 0x3001, 0, u"DCIM", {}, {}, u""});
        // Handles 2 to 4 become F2.JPG to F4.JPG with 20, 30 and 40 bytes, so a listing that reads
        // the wrong file also gets the wrong size. The name is built from one digit, so handles
        // must stay below 10.
        for (uint32_t handle : {2u, 3u, 4u})
            camera.AddObject({handle,
                              0x00010001,
                              0x3801,
                              1,
                              u"F" + std::u16string(1, char16_t('0' + handle)) + u".JPG",
                              Bytes(10 * handle),
                              {},
                              u""});
        device = OpenCamera();
        ASSERT_TRUE(device);
        dcim = Child(Child(device, 0), 0);
        handler = static_cast<PTPPrivInfo*>(device->privateData)->handler;
    }
    // The names listed under `folder` (as a browser walks it), each read whole; "!" marks a failure.
    std::string Listing(const ICAObjectInfo* folder) {
        std::string names;
        for (uint32_t index = 0;; ++index) {
            ICAError error = 0;
            const ICAObjectInfo* item = host().child(folder->icaObject, index, &error);
            // An index out of range is the normal end. Another error also ends the walk, but
            // leaves "!" and its number in the text so that the comparison fails.
            if (!item) return error == kICAIndexOutOfRange ? names : names + "!" + std::to_string(error);
            std::vector<uint8_t> out;
            // Reading each file checks that its number still leads to the right record. A failed
            // or short read puts "!" in front of the name, as in "F2.JPG !F3.JPG "; folders are
            // named but not read.
            if (item->type == kICAFile &&
                (host().read(item->icaObject, kICAFile, 0, item->dataSize, out) != kICANoError ||
                 out.size() != item->dataSize))
                names += "!";
            names += item->name + " ";
        }
    }
    ICAError Delete(const ICAObjectInfo* file) {
        ICAObjectSendMessagePB pb;
        pb.message = {ICAFourCC("del1"), 0, nullptr, 0, 0};
        // The message goes through the host, so the host and the module both have to take the file
        // out of their numbering.
        return host().sendMessage(file->icaObject, pb);
    }

    const ICAObjectInfo* device = nullptr;
    const ICAObjectInfo* dcim = nullptr;
    CPTPHandler* handler = nullptr;
};

TEST_F(ObjectTreeInStep, ADeleteKeepsEveryListingExact) {
    ASSERT_EQ(Listing(dcim), "F2.JPG F3.JPG F4.JPG ");
    // Deleting the last child moves no other index; deleting the first, below, shifts the one that
    // remains.
    ASSERT_EQ(Delete(Child(dcim, 2)), kICANoError) << "the last file of the folder";
    EXPECT_EQ(Listing(dcim), "F2.JPG F3.JPG ");
    ASSERT_EQ(Delete(Child(dcim, 0)), kICANoError);
    EXPECT_EQ(Listing(dcim), "F3.JPG ");
    // A refresh after the deletes must neither bring a file back nor drop the one that is left.
    ASSERT_EQ(handler->RefreshCameraContents(), kICANoError);
    EXPECT_EQ(Listing(dcim), "F3.JPG ");
}

TEST_F(ObjectTreeInStep, ARemovalOnTheCameraKeepsEveryListingExact) {
    struct Case {
        const char* what;
        uint32_t listedBefore;  // how many of the folder's files the host described first
    } cases[] = {{"all listed", 3}, {"none listed", 0}, {"only the first listed", 1}};
    // The host may know a removed file, not know it, or know just a file before it. In each case
    // its indexes must match the module's after the refresh.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Closing discards what the host has listed, so each case starts from its own
        // listedBefore. The pointers of the previous round end here too and are fetched again
        // below.
        host().closeAll();
        // Puts back the file that the previous round removed from the camera.
        camera.AddObject({3, 0x00010001, 0x3801, 1, u"F3.JPG", Bytes(30), {}, u""});
        host().registerLocation(2);
        ASSERT_EQ(host().openLocation(2), kICANoError);
        device = host().child(0, 0, nullptr);
        handler = static_cast<PTPPrivInfo*>(device->privateData)->handler;
        dcim = Child(Child(device, 0), 0);
        for (uint32_t i = 0; i < c.listedBefore; ++i) Child(dcim, i);
        camera.RemoveObject(3);  // the middle file
        ASSERT_EQ(handler->RefreshCameraContents(), kICANoError);
        EXPECT_EQ(Listing(dcim), "F2.JPG F4.JPG ");
        // The second refresh finds nothing changed and must leave the listing as it is; a removal
        // applied twice would show here.
        ASSERT_EQ(handler->RefreshCameraContents(), kICANoError);
        EXPECT_EQ(Listing(dcim), "F2.JPG F4.JPG ");
    }
}

TEST_F(ObjectTreeInStep, ARefreshAddsNewFilesWhereTheirFolderListsThemWhateverTheOrderFound) {
    ASSERT_EQ(Listing(dcim), "F2.JPG F3.JPG F4.JPG ");
    camera.RemoveObject(4);
    camera.AddObject({5, 0x00010001, 0x3801, 1, u"F5.JPG", Bytes(50), {}, u""});
    camera.AddObject({6, 0x00010001, 0x3801, 1, u"F6.JPG", Bytes(60), {}, u""});
    // The list of every object names the new files in the opposite order of their folder's list.
    camera.Answer(0x1007, [&](const PtpiCommand& cmd) {
        FakeAnswer a;
        // The third parameter selects the list: 0 asks for every object, 1 for the contents of
        // DCIM, and other values get the top level. New files turn up as 6 then 5 in the first
        // list but as 5 then 6 in the folder's.
        std::vector<uint32_t> handles = cmd.params[2] == 0   ? std::vector<uint32_t>{6, 5, 3, 2, 1}
                                        : cmd.params[2] == 1 ? std::vector<uint32_t>{2, 3, 5, 6}
                                                             : std::vector<uint32_t>{1};
        a.data = test::DatasetBuilder().U32Array(handles).bytes;
        return a;
    });
    ASSERT_EQ(handler->RefreshCameraContents(), kICANoError);
    // The folder's own order decides, so F5 comes before F6.
    EXPECT_EQ(Listing(dcim), "F2.JPG F3.JPG F5.JPG F6.JPG ");
}

TEST_F(ObjectTreeInStep, AFolderCycleIsVisitedOnce) {
    // The storage holds /DCIM and SUB; /DCIM claims SUB too, and SUB claims /DCIM and itself.
    camera.AddObject({7, 0x00010001, 0x3001, 1, u"SUB", {}, {}, u""});
    camera.Answer(0x1007, [&](const PtpiCommand& cmd) {
        FakeAnswer a;
        std::vector<uint32_t> handles;
        // The storage's top level and SUB both answer DCIM and SUB, so following SUB would lead
        // back to its parent and to itself. DCIM names handle 3 twice and SUB once more. A handle
        // not covered here gets an empty list.
        if (cmd.params[2] == 0xFFFFFFFF || cmd.params[2] == 7)
            handles = {1, 7};
        else if (cmd.params[2] == 1)
            handles = {2, 3, 3, 4, 7};
        else if (cmd.params[2] == 0)
            handles = {1, 2, 3, 4, 7};
        a.data = test::DatasetBuilder().U32Array(handles).bytes;
        return a;
    });
    // The camera is opened anew so that the tree is built from these answers and not from the ones
    // the fixture saw.
    host().closeAll();
    host().registerLocation(3);
    ASSERT_EQ(host().openLocation(3), kICANoError);
    device = host().child(0, 0, nullptr);
    const ICAObjectInfo* storage = Child(device, 0);
    // The storage's own list claims both folders first, which is why the later claims by DCIM and
    // SUB find them already placed.
    ASSERT_EQ(Listing(storage), "DCIM SUB ");
    EXPECT_EQ(Listing(Child(storage, 0)), "F2.JPG F3.JPG F4.JPG ")
        << "a handle listed twice is one child, and SUB is the storage's already";
    EXPECT_EQ(Listing(Child(storage, 1)), "") << "SUB's claims on /DCIM and itself are dropped";
}

}  // namespace
}  // namespace kavrel
