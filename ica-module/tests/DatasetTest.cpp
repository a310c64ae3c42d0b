// The dataset parsers against what a camera may send: texts in any script, cut or lying datasets.
#include <gtest/gtest.h>

#include "FakeCamera.h"
#include "PtpDataset.h"
#include "PtpDatasets.h"

namespace kavrel {
namespace {

using test::DatasetBuilder;

// A conversion that kept the low byte of each unit would pass the first case alone: U+5199 would
// shrink to 0x99. In the last case the lone surrogate is replaced, and the A behind it must
// survive.
TEST(PtpText, ConvertsUtf16ToUtf8NotLowBytes) {
    struct Case {
        std::u16string units;
        std::string utf8;
    };
    const Case cases[] = {
        {u"IMG_0001.JPG", "IMG_0001.JPG"},
        {u"Caf\u00e9", "Caf\xc3\xa9"},
        {u"\u5199\u771f", "\xe5\x86\x99\xe7\x9c\x9f"},
        {u"\U0001F4F7", "\xf0\x9f\x93\xb7"},  // a surrogate pair
        {std::u16string(1, char16_t(0xD800)) + u"A",
         "\xef\xbf\xbd"
         "A"},  // unpaired
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> units(c.units.begin(), c.units.end());
        EXPECT_EQ(Utf16ToUtf8(units), c.utf8);
    }
}

// The accented letter fills bytes 3 and 4, so a limit of 3 drops it whole. A limit of 4 falls
// inside the second three-byte character and leaves the first.
TEST(PtpText, CutsOnACharacterBoundary) {
    EXPECT_EQ(CutUtf8("abc", 10), "abc");
    EXPECT_EQ(CutUtf8("ab\xc3\xa9", 3), "ab");
    EXPECT_EQ(CutUtf8("\xe5\x86\x99\xe7\x9c\x9f", 4), "\xe5\x86\x99");
}

// An empty text is a single zero byte, with no terminating unit. For AB the count includes the
// terminator, so it is 3 and the whole takes 1 + 2 × 3 = 7 bytes.
TEST(PtpText, WritesPtpStrings) {
    EXPECT_EQ(CStringToPTPString(""), std::vector<uint8_t>{0});
    EXPECT_EQ(CStringToPTPString("AB"), (std::vector<uint8_t>{3, 'A', 0, 'B', 0, 0, 0}));
}

// In the first string both counted units are letters, so the count alone ends the text. The second
// counts three units, but its text stops at the zero in the middle and X is dropped.
TEST(DatasetReader, ReadsAStringWithoutItsTerminatorAndAtItsFirstZero) {
    std::vector<uint8_t> bytes = {2, 'A', 0, 'B', 0};
    std::string text;
    DatasetReader r(bytes.data(), bytes.size());
    ASSERT_TRUE(r.String(text));
    EXPECT_EQ(text, "AB");
    bytes = {3, 'A', 0, 0, 0, 'X', 0};
    DatasetReader padded(bytes.data(), bytes.size());
    ASSERT_TRUE(padded.String(text));
    EXPECT_EQ(text, "A");
}

// The fields must follow the order in which ParseObjectInfo reads them. The numbers checked below,
// 1234 and 7, occur once each, so a field taken from the wrong place would not match.
std::vector<uint8_t> ObjectInfoBytes() {
    return DatasetBuilder()
        .U32(0x10001)
        .U16(0x3801)
        .U16(0)
        .U32(1234)
        .U16(0x3808)
        .U32(10)
        .U32(160)
        .U32(120)
        .U32(640)
        .U32(480)
        .U32(24)
        .U32(7)
        .U16(0)
        .U32(0)
        .U32(0)
        .String(u"A long picture name.JPG")
        .String(u"20240102T030405")
        .String(u"")
        .String(u"")
        .bytes;
}

TEST(Datasets, ParsesAWholeObjectInfo) {
    auto bytes = ObjectInfoBytes();
    ObjectInfoRecord info;
    ASSERT_TRUE(ParseObjectInfo(bytes.data(), bytes.size(), info));
    EXPECT_EQ(info.fileName, "A long picture name.JPG");
    EXPECT_EQ(info.compressedSize, 1234u);
    EXPECT_EQ(info.parentObject, 7u);
    EXPECT_EQ(info.captureDate, "20240102T030405");
}

// Each cut gets a fresh record, and the size in the message tells which one was accepted. The
// longest cut tried is three bytes short of the whole.
TEST(Datasets, RefusesEveryCutOfAnObjectInfo) {
    auto bytes = ObjectInfoBytes();
    for (size_t size = 0; size < bytes.size() - 2; ++size) {
        ObjectInfoRecord info;
        EXPECT_FALSE(ParseObjectInfo(bytes.data(), size, info)) << size;
    }
}

TEST(Datasets, RefusesArrayCountsBeyondTheBytes) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The first five values lead up to the operations array, whose count is what the first two
    // cases get wrong: one by billions, the other by a single item.
    const Case cases[] = {
        {"huge operation count",
         DatasetBuilder().U16(100).U32(6).U16(100).String(u"").U16(0).U32(0xFFFFFFFF).bytes},
        {"count one past the end",
         DatasetBuilder().U16(100).U32(6).U16(100).String(u"").U16(0).U32(2).U16(1).bytes},
        {"string count past the end", DatasetBuilder().U16(100).U32(6).U16(100).bytes},
    };
    for (const Case& c : cases) {
        auto bytes = c.bytes;
        // The count byte is added by hand because it must stand with no units behind it; 200 units
        // would need 400 bytes.
        if (std::string(c.what) == "string count past the end") bytes.push_back(200);
        DeviceInfoRecord info;
        EXPECT_FALSE(ParseDeviceInfo(bytes.data(), bytes.size(), info)) << c.what;
    }
    std::vector<uint32_t> handles;
    // A count of 3 needs 4 + 3 × 4 = 16 bytes, and 12 are there.
    auto array = DatasetBuilder().U32(3).U32(1).U32(2).bytes;
    EXPECT_FALSE(ParseHandleArray(array.data(), array.size(), handles));
    array = DatasetBuilder().U32Array({1, 2, 3}).bytes;
    ASSERT_TRUE(ParseHandleArray(array.data(), array.size(), handles));
    EXPECT_EQ(handles, (std::vector<uint32_t>{1, 2, 3}));
}

TEST(Datasets, ParsesStorageInfoAndKeepsTheId) {
    auto bytes =
        DatasetBuilder().U16(3).U16(2).U16(1).U64(1).U64(1).U32(1).String(u"SD").String(u"Label").bytes;
    StorageRecord record;
    record.storageID = 0x20001;
    ASSERT_TRUE(ParseStorageInfo(bytes.data(), bytes.size(), record));
    EXPECT_EQ(record.storageID, 0x20001u);
    EXPECT_EQ(record.accessCapability, 1);
    EXPECT_EQ(record.volumeLabel, "Label");
    // Twenty bytes end inside the second 64-bit value, which lies at offsets 14 to 21 behind three
    // 16-bit values and the first 64-bit one.
    EXPECT_FALSE(ParseStorageInfo(bytes.data(), 20, record));
}

}  // namespace
}  // namespace kavrel
