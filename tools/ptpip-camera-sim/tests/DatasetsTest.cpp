/*
 * Checks the byte layout of the datasets the simulator builds by reading them back field by field
 * with DatasetReader, or by comparing them with bytes written out by hand. The readers keep a
 * position, so the reads must follow wire order, and a fixed sum added to pos skips fields a test
 * does not judge. Ending on atEnd() also proves that nothing trails the last field.
 */
#include "Datasets.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "DatasetReader.h"
#include "Ptpsock/PtpWire.h"

using namespace camsim;

namespace {

// The handle and the size have differing bytes, so a swapped byte order shows: 0x01020304 must go
// out as 04 03 02 01.
CameraObject picture() {
    CameraObject o;
    o.handle = 0x0102;
    o.parent = 2;
    o.name = u"A.JPG";
    o.path = u"/DCIM/100ORVEL/A.JPG";
    o.size = 0x01020304;
    o.format = 0x3801;
    o.captureDate = "20140102T030405";
    return o;
}

std::vector<uint8_t> ptpString(std::u16string_view text) {
    ptpwire::Writer w;
    w.string(text);
    return w.take();
}

}  // namespace

TEST(SimDatasetWriter, StringsCountTheirTerminatorAndStopAt254Units) {
    // The count byte includes the zero unit: "AB" gives 3, two units of two bytes and the
    // terminator. Empty text is the single byte 0, with no terminator.
    EXPECT_EQ(ptpString(u"AB"), (std::vector<uint8_t>{3, 'A', 0, 'B', 0, 0, 0}));
    EXPECT_EQ(ptpString(u""), (std::vector<uint8_t>{0}));
    // Of 300 units 254 are kept; with the terminator that makes a count of 255, the largest one
    // byte holds, and 1 + 2 * 255 = 511 bytes.
    const std::vector<uint8_t> longest = ptpString(std::u16string(300, u'x'));
    ASSERT_EQ(longest.size(), 1u + 2 * 255);
    EXPECT_EQ(longest[0], 255);
    EXPECT_EQ(longest[longest.size() - 2], 0);
    EXPECT_EQ(longest.back(), 0);
}

TEST(SimDatasets, DeviceInfoListsTheTransferJobOperationAndNamesTheCamera) {
    const ObjectTree tree;
    const auto bytes = deviceInfoDataset({"Orvel", "Cam One", "1.0", "SERIAL"}, tree);
    DatasetReader r{bytes};
    EXPECT_EQ(r.u16(), 100);
    // These reads only move the position on to the operations array.
    r.u32();
    r.u16();
    EXPECT_EQ(r.string(), u"");
    r.u16();
    const auto operations = r.arrayU16();
    EXPECT_NE(std::find(operations.begin(), operations.end(), 0x9010), operations.end());
    EXPECT_NE(std::find(operations.begin(), operations.end(), 0x101B), operations.end());
    // Events, properties and capture formats are passed over to reach the image formats.
    r.arrayU16();
    r.arrayU16();
    r.arrayU16();
    EXPECT_EQ(r.arrayU16(), tree.formats());
    EXPECT_EQ(r.string(), u"Orvel");
    EXPECT_EQ(r.string(), u"Cam One");
    EXPECT_EQ(r.string(), u"1.0");
    EXPECT_EQ(r.string(), u"SERIAL");
    EXPECT_TRUE(r.atEnd());
}

TEST(SimDatasets, DeviceInfoFaultsBreakTheDatasetWhereTheyPromise) {
    const ObjectTree tree;
    const DeviceIdentity identity{"Orvel", "Cam", "1.0", "S"};
    const auto whole = deviceInfoDataset(identity, tree);

    const auto shortOne = deviceInfoDataset(identity, tree, FaultKind::DeviceInfoShort);
    DatasetReader s{shortOne};
    // Skips 11 bytes: version (2), vendor extension (4 and 2), an empty string (1) and the
    // functional mode (2). The operations array starts there.
    s.pos = 2 + 4 + 2 + 1 + 2;
    s.arrayU16();
    EXPECT_TRUE(s.atEnd());
    EXPECT_LT(shortOne.size(), whole.size());

    const auto huge = deviceInfoDataset(identity, tree, FaultKind::DeviceInfoHugeCount);
    DatasetReader h{huge};
    h.pos = 2 + 4 + 2 + 1 + 2;
    // The first four bytes of an array are its element count, so this reads the operations' count
    // as a plain number.
    EXPECT_EQ(h.u32(), 0xFFFFFFFFu);

    const auto unterminated = deviceInfoDataset(identity, tree, FaultKind::DeviceInfoUnterminated);
    DatasetReader u{unterminated};
    u.pos = 2 + 4 + 2 + 1 + 2;
    // The five arrays before the manufacturer must still be whole, so that the first thing to fail
    // is the string.
    for (int i = 0; i < 5; ++i) u.arrayU16();
    EXPECT_EQ(u.string(), std::nullopt);  // "Orvel" without its zero unit
}

TEST(SimDatasets, ObjectInfoCarriesTheObjectInWireOrder) {
    const CameraObject o = picture();
    const auto bytes = objectInfoDataset(o);
    DatasetReader r{bytes};
    EXPECT_EQ(r.u32(), kStorageId);
    EXPECT_EQ(r.u16(), 0x3801);
    EXPECT_EQ(r.u16(), 0x0001);  // read-only, as the storage that holds it
    EXPECT_EQ(r.u32(), 0x01020304u);
    r.pos += 2 + 4 * 6;  // thumbnail and image geometry
    EXPECT_EQ(r.u32(), 2u);
    EXPECT_EQ(r.u16(), 0);  // not an association
    // Skips the association description and the sequence number, four bytes each.
    r.pos += 8;
    EXPECT_EQ(r.string(), u"A.JPG");
    EXPECT_EQ(r.string(), u"20140102T030405");
    EXPECT_EQ(r.string(), u"20140102T030405");
    EXPECT_EQ(r.string(), u"");
    EXPECT_TRUE(r.atEnd());
}

TEST(SimDatasets, StorageDatasets) {
    const auto ids = storageIdsDataset();
    DatasetReader r{ids};
    EXPECT_EQ(r.arrayU32(), std::vector<uint32_t>{kStorageId});
    EXPECT_TRUE(r.atEnd());

    const ObjectTree tree;
    const auto info = storageInfoDataset(tree);
    DatasetReader s{info};
    // Three 16-bit fields, two 64-bit sizes and a 32-bit count come before the description.
    s.pos = 6 + 8 + 8 + 4;
    EXPECT_EQ(s.string(), u"SD");
    EXPECT_EQ(s.string(), u"");
    EXPECT_TRUE(s.atEnd());
}

TEST(SimDatasets, TransferJobOfAnObjectHasTheVendorLayout) {
    const CameraObject o = picture();
    const auto bytes = transferJobDataset({kJobTransferObject, &o});
    // The kind, then handle 0x0102 as four bytes, lowest first. The path, the size and the date,
    // given twice, follow.
    std::vector<uint8_t> expected = {0x02, 0x02, 0x01, 0x00, 0x00};
    const auto path = ptpString(o.path);
    expected.insert(expected.end(), path.begin(), path.end());
    expected.insert(expected.end(), {0x04, 0x03, 0x02, 0x01});
    const auto date = ptpString(u"20140102T030405");
    expected.insert(expected.end(), date.begin(), date.end());
    expected.insert(expected.end(), date.begin(), date.end());
    EXPECT_EQ(bytes, expected);
}

TEST(SimDatasets, OtherJobKindsAreOneByteAndWhatFollowsIsIgnorable) {
    EXPECT_EQ(transferJobDataset({kJobEndOfTransferSession}), std::vector<uint8_t>{0x01});
    // Bytes may follow this kind, so only the first one is fixed.
    const auto undefined = transferJobDataset({kJobUndefined});
    ASSERT_FALSE(undefined.empty());
    EXPECT_EQ(undefined[0], 0x03);
}

// A reader of the job as the storage server reads it: kind, handle, path.
TEST(SimDatasets, MalformedObjectJobsFailInThePath) {
    const CameraObject o = picture();
    // Kind and handle stay readable in these shapes; the path alone must fail to parse.
    const JobShape shapes[] = {JobShape::Short, JobShape::Unterminated, JobShape::HugeCount};
    for (JobShape shape : shapes) {
        SCOPED_TRACE(int(shape));
        const auto bytes = transferJobDataset({kJobTransferObject, &o, shape});
        DatasetReader r{bytes};
        EXPECT_EQ(r.u8(), kJobTransferObject);
        EXPECT_EQ(r.u32(), o.handle);
        EXPECT_EQ(r.string(), std::nullopt);
    }
}
