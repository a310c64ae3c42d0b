/*
 * Checks the byte-level reading and writing of PTP data, the datasets built on it and the names
 * given to codes. A PTPBuffer holds the bytes, a PTPDataReader walks through them and a
 * PTPDataWriter appends to them. The datasets parse a whole buffer and can describe the field that
 * stopped them. Numbers are little-endian, a string is a one-byte count of UTF-16 units with the
 * closing zero included, and an array is a four-byte count and its elements. Failed reads are
 * checked for what they leave behind as well as for their status.
 */
#include "LmTransferJob.h"
#include "PTPBuffer.h"
#include "PTPCodeNames.h"
#include "PTPDatasets.h"

#include <gtest/gtest.h>

#include <vector>

namespace storage {

namespace {

using Bytes = std::vector<uint8_t>;

// An empty list leaves the buffer as it was constructed, which is the "no data" case. A failed
// ASSERT returns from this helper only; the calling test goes on.
void Fill(PTPBuffer& buffer, const Bytes& bytes) {
    if (!bytes.empty()) {
        ASSERT_EQ(0, buffer.Alloc(bytes.size(), bytes.data()));
    }
}

TEST(PTPCodec, Reads) {
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t status;
        const wchar_t* text;  // for strings
        uint32_t position;
    };
    // The position shows how far a read got. Three units take 1 + 3 * 2 = 7 bytes. In the string
    // cut short, 'A' is complete and 'B' lacks its high byte, so the text is "A" and the reader
    // stops at 1 + 2 = 3.
    const Case cases[] = {
        {"terminated string", {3, 'A', 0, 'B', 0, 0, 0}, 0, L"AB", 7},
        {"string without its zero unit", {2, 'A', 0, 'B', 0}, kPTPFail, L"AB", 5},
        {"empty string replaces the old text", {0}, 0, L"", 1},
        {"string cut short", {3, 'A', 0, 'B'}, kPTPFail, L"A", 3},
        {"no data at all", {}, kPTPFail, L"keep", 0},
    };
    for (const Case& c : cases) {
        PTPBuffer buffer;
        Fill(buffer, c.bytes);
        PTPDataReader reader(buffer);
        // The preset text tells a string read as empty from one that was not read: a count of 0
        // clears it, while a missing count byte leaves it alone.
        FNWideString text(L"keep");
        EXPECT_EQ(c.status, reader.ReadString(text)) << c.name;
        EXPECT_STREQ(c.text, text.Text()) << c.name;
        EXPECT_EQ(c.position, reader.Position()) << c.name;
    }
}

TEST(PTPCodec, ShortReadsFailAndStayPut) {
    PTPBuffer buffer;
    Fill(buffer, {1, 2, 3, 4});
    PTPDataReader reader(buffer);
    uint8_t byte;
    uint16_t word;
    ASSERT_EQ(0, reader.ReadU8(byte));
    ASSERT_EQ(0, reader.ReadU16(word));
    // Bytes 2 and 3, low byte first, give 0x0302. One byte is then left, too few for another U16,
    // so the position stays at 3.
    EXPECT_EQ(0x0302, word);
    EXPECT_EQ(kPTPFail, reader.ReadU16(word));
    EXPECT_EQ(3u, reader.Position());

    PTPBuffer array;
    // The count promises three elements and only two follow. The read fails but keeps the two it
    // got.
    Fill(array, {3, 0, 0, 0, 0x01, 0x10, 0x02, 0x10});
    PTPDataReader arrayReader(array);
    std::vector<uint16_t> values;
    EXPECT_EQ(kPTPFail, arrayReader.ReadArrayU16(values));
    EXPECT_EQ((std::vector<uint16_t>{0x1001, 0x1002}), values);
}

TEST(PTPCodec, HugeCountsEndWithAnErrorInsteadOfAnAllocation) {
    PTPBuffer buffer;
    // The count is 4294967295 and two bytes follow, less than one four-byte element. Reserving
    // room by the count alone would ask for about 16 GiB.
    Fill(buffer, {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x10});
    PTPDataReader reader(buffer);
    std::vector<uint32_t> values;
    EXPECT_EQ(kPTPFail, reader.ReadArrayU32(values));
    EXPECT_TRUE(values.empty());
}

// Appending byte by byte moves the bytes only now and then (the room grows geometrically),
// so writing a dataset of n fields costs O(n), not O(n^2).
TEST(PTPCodec, AppendingGrowsTheRoomGeometrically) {
    PTPBuffer buffer;
    int moves = 0;
    const uint8_t* last = nullptr;
    for (int i = 0; i < 4096; ++i) {
        const uint8_t byte = uint8_t(i);
        ASSERT_EQ(0, buffer.Append(1, &byte));
        // A change of address stands for a move, and the first append counts as one. Doubling from
        // a single byte, for example, would use 13 sizes (1, 2, 4 and so on to 4096), within the
        // 16 allowed below.
        if (buffer.GetData() != last) ++moves;
        last = buffer.GetData();
    }
    EXPECT_LE(moves, 16);
    ASSERT_EQ(4096u, buffer.GetSize());
    // The value wraps at 256, so byte 300 must be 44; a move that lost or shifted bytes would show
    // here.
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(uint8_t(i), buffer.GetData()[i]) << i;

    // A fresh Alloc replaces the bytes and the room.
    const uint8_t two[2] = {7, 8};
    ASSERT_EQ(0, buffer.Alloc(2, two));
    ASSERT_EQ(0, buffer.Append(2, two));
    EXPECT_EQ(4u, buffer.GetSize());
    EXPECT_EQ(8, buffer.GetData()[3]);
}

TEST(PTPCodec, Writes) {
    struct Case {
        const wchar_t* text;
        Bytes bytes;
    };
    // An empty text is written as one zero unit with count 1, not as the bare count 0 that the
    // reader also takes. U+1F600 less 0x10000 is 0xF600: its upper bits, 0x3D, give 0xD83D and the
    // lower ten, 0x200, give 0xDE00. With 'a' and the zero that makes a count of 4.
    const Case cases[] = {
        {L"AB", {3, 'A', 0, 'B', 0, 0, 0}},
        {L"", {1, 0, 0}},
        // A character past U+FFFF goes out as its surrogate pair.
        {L"a\U0001F600", {4, 'a', 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0}},
        // Text read from UTF-16 holds the pair as two characters already: written back as it was.
        {L"\xD83D\xDE00", {3, 0x3D, 0xD8, 0x00, 0xDE, 0, 0}},
    };
    for (const Case& c : cases) {
        PTPBuffer buffer;
        PTPDataWriter writer(buffer);
        ASSERT_EQ(0, writer.WriteString(FNWideString(c.text)));
        EXPECT_EQ(c.bytes, Bytes(buffer.GetData(), buffer.GetData() + buffer.GetSize()));
    }
    PTPBuffer buffer;
    PTPDataWriter writer(buffer);
    ASSERT_EQ(0, writer.WriteArrayU8({}));
    ASSERT_EQ(0, writer.WriteU16(0x1234));
    // An empty array is its four-byte count alone; 0x1234 follows with the low byte first.
    EXPECT_EQ((Bytes{0, 0, 0, 0, 0x34, 0x12}), Bytes(buffer.GetData(), buffer.GetData() + buffer.GetSize()));
    // With its closing zero this text has 256 units, more than the one-byte count can hold.
    EXPECT_EQ(kPTPFail, writer.WriteString(FNWideString(L'x', 255)));
    // The limit counts units: 253 characters and one pair are 255 units, one too many.
    EXPECT_EQ(kPTPFail, writer.WriteString(FNWideString(L'x', 253) + L'\U0001F600'));
}

// A dataset object read twice (a reused one) holds the second reading only.
TEST(PTPCodec, ReadsReplaceWhatTheyReadInto) {
    PTPBuffer buffer;
    // Two arrays follow each other: two elements in the first 8 bytes, then a count of zero in the
    // last 4. The second must clear what the first one left.
    Fill(buffer, {2, 0, 0, 0, 0x01, 0x10, 0x02, 0x10, 0, 0, 0, 0});
    PTPDataReader reader(buffer);
    std::vector<uint16_t> values{7, 8, 9};
    ASSERT_EQ(0, reader.ReadArrayU16(values));
    EXPECT_EQ((std::vector<uint16_t>{0x1001, 0x1002}), values);
    ASSERT_EQ(0, reader.ReadArrayU16(values));
    EXPECT_TRUE(values.empty());
}

// A DeviceInfo whose fields are written in wire order; `cut` drops the serial number.
Bytes DeviceInfoBytes(bool withSerial) {
    PTPBuffer buffer;
    PTPDataWriter w(buffer);
    w.WriteU16(100);
    w.WriteU32(6);
    w.WriteU16(100);
    w.WriteString(FNWideString(L"ext"));
    w.WriteU16(0);
    w.WriteU32(2);
    w.WriteU16(0x1001);
    w.WriteU16(0x9010);
    // Four empty arrays, each nothing but a zero count, stand between the operations and the
    // manufacturer.
    for (int i = 0; i < 4; ++i) w.WriteU32(0);
    w.WriteString(FNWideString(L"Orvel"));
    w.WriteString(FNWideString(L"Cam"));
    w.WriteString(FNWideString(L"1.0"));
    if (withSerial) w.WriteString(FNWideString(L"S1"));
    return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetSize());
}

TEST(PTPCodec, DeviceInfo) {
    PTPBuffer buffer;
    Fill(buffer, DeviceInfoBytes(true));
    PTPDeviceInfo info;
    ASSERT_EQ(0, info.Parse(buffer));
    EXPECT_EQ((std::vector<uint16_t>{0x1001, 0x9010}), info.OperationsSupported);
    EXPECT_STREQ(L"S1", info.SerialNumber.Text());

    PTPBuffer cut;
    Fill(cut, DeviceInfoBytes(false));
    PTPDeviceInfo partial;
    EXPECT_EQ(kPTPFail, partial.Parse(cut));
    // The fields before the missing one keep what was read, although the parse as a whole fails.
    EXPECT_STREQ(L"1.0", partial.DeviceVersion.Text());
}

TEST(PTPCodec, TransferJobs) {
    struct Case {
        const char* name;
        Bytes bytes;
        int32_t status;
        uint8_t kind;
        const wchar_t* path;
    };
    // The kind is byte 0, four bytes follow it, and the path's count is at byte 5.
    Bytes object = {2, 7, 0, 0, 0, 3, 'a', 0, 'b', 0, 0, 0, 0x10, 0, 0, 0, 2, 'd', 0, 0, 0, 0};
    Bytes unterminated = {2, 7, 0, 0, 0, 2, 'a', 0, 'b', 0};
    Bytes hugeCount = {2, 7, 0, 0, 0, 0xFF, 'a', 0};
    // Kinds 1 and 3 succeed without a path, even with a stray byte after the 1. A failed path
    // keeps the units it did read: "ab" when only the zero is absent, "a" when the count says 255
    // and one unit follows.
    const Case cases[] = {
        {"end of session, rest ignored", {1, 0xEE}, 0, 1, L""},
        {"undefined kind", {3}, 0, 3, L""},
        {"object", object, 0, 2, L"ab"},
        {"path without zero unit", unterminated, kPTPFail, 2, L"ab"},
        {"count past the data", hugeCount, kPTPFail, 2, L"a"},
        {"empty", {}, kPTPFail, 0, L""},
    };
    for (const Case& c : cases) {
        PTPBuffer buffer;
        Fill(buffer, c.bytes);
        LmTransferJob job;
        EXPECT_EQ(c.status, job.Parse(buffer)) << c.name;
        EXPECT_EQ(c.kind, job.transferJob) << c.name;
        EXPECT_STREQ(c.path, job.objPath.Text()) << c.name;
    }
}

TEST(PTPCodec, ARefusedDatasetSaysWhichFieldAndWhy) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* problem;
    };
    // Without the serial number the dataset is 74 bytes: 8 for the leading numbers, 9 for "ext", 2
    // for the mode, 8 for the operations, 16 for the empty arrays, and 13, 9 and 9 for the three
    // strings. The missing field is therefore reported at byte 74 of 74.
    Bytes deviceInfo = DeviceInfoBytes(false);
    // The third number ends at byte 8, the empty string takes one byte and the next number two, so
    // the array's count starts at byte 11.
    Bytes hugeArray = {100, 0, 6, 0, 0, 0, 100, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0};
    const Case cases[] = {
        {"no data", {}, "field StandardVersion at byte 0 of 0: needs 2 bytes, 0 left"},
        {"number cut", {100, 0, 6, 0}, "field VendorExtensionID at byte 2 of 4: needs 4 bytes, 2 left"},
        {"array count past the data", hugeArray,
         "field OperationsSupported at byte 11 of 17: a count of 4294967295 elements of 2 bytes runs past "
         "the data"},
        {"string missing", deviceInfo, "field SerialNumber at byte 74 of 74: no count byte left"},
    };
    for (const Case& c : cases) {
        PTPBuffer buffer;
        Fill(buffer, c.bytes);
        PTPDeviceInfo info;
        FNString problem;
        EXPECT_EQ(kPTPFail, info.Parse(buffer, &problem)) << c.name;
        EXPECT_STREQ(c.problem, problem.Text()) << c.name;
    }

    PTPBuffer job;
    // The position reported is where the field starts, its count byte at 5, not where the reading
    // stopped.
    Fill(job, {2, 7, 0, 0, 0, 2, 'a', 0, 'b', 0});
    LmTransferJob transferJob;
    FNString problem;
    EXPECT_EQ(kPTPFail, transferJob.Parse(job, &problem));
    EXPECT_STREQ("field objPath at byte 5 of 10: a string of 2 units without its terminating zero unit",
                 problem.Text());
}

TEST(PTPCodeNames, NamesAndFallbacks) {
    struct Case {
        FNString (*name)(uint32_t);
        uint32_t code;
        const char* expected;
    };
    // The fallback pads the code to four hexadecimal digits, so 5 becomes 0x0005. 0x3806 lies
    // between the named formats 0x3801 and 0x3810, so gaps inside a range need the fallback as
    // much as codes beyond it.
    const Case cases[] = {
        {PTPOperationName, 0x9010, "UNKNOWN(0x9010)"},
        {PTPOperationName, 0x1000, "UNKNOWN(0x1000)"},
        {PTPOperationName, 0x101B, "opGetPartialObject"},
        {PTPResponseName, 0x2007, "rcIncompleteTransfer"},
        {PTPResponseName, 0x2020, "rcSpecificationOfDestinationUnsupported"},
        {PTPEventName, 0x400E, "evUnreportedStatus"},
        {PTPPropertyName, 0x501F, "dpCopyrightInfo"},
        {PTPFormatName, 0x3806, "UNKNOWN(0x3806)"},
        {PTPFormatName, 0x3801, "ofEXIF_JPEG"},
        {PTPFormatName, 0x3810, "ofJPX"},
        {PTPStorageTypeName, 5, "UNKNOWN(0x0005)"},
        {PTPAssociationTypeName, 5, "UNKNOWN(0x0005)"},
        {PTPAssociationTypeName, 6, "ac2DPanoramic"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.expected, c.name(c.code).Text()) << c.code;
    // Statuses have a fallback text without the code in it. They are passed as signed numbers, so
    // those with the top bit set need the cast.
    EXPECT_STREQ("Unknown PTP error", PTPStatusName(1).Text());
    EXPECT_STREQ("Unknown PTP error", PTPStatusName(int32_t(0x80000001)).Text());
    EXPECT_STREQ("PTPS_BUSY", PTPStatusName(int32_t(0x800700AA)).Text());
}

}  // namespace

}  // namespace storage
