/*
 * Checks the plain data records: their default values, the predicates that read flag words, their
 * comparisons, and above all that copies are independent. The copy tests follow one pattern: fill
 * a source, copy or assign it, change the copy, then look at the source again. COvvBuffer is
 * tested by itself and also inside the edit and profile records, whose copies rely on it to
 * duplicate raw memory.
 */
#include <OvbKestonRTL/COvvBuffer.h>
#include <OvbKestonRTL/OvvImageRecords.h>
#include <OvbKestonRTL/OvvOtherRecords.h>
#include <OvbKestonRTL/OvvTransferRecords.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using ovvtest::Text;
using ovvtest::Utf8;

// 0x20000 governs the profile and 0x10000 everything to do with IPTC. With 0x10000 alone there is
// only padding; one of the low three bits turns that into data. The bits 1, 2 and 4 select IPTC,
// label and name, but count only together with 0x1000. So 0x11002 gives data and the label, while
// 0x10007 gives data and none of the three.
TEST(OvvTransferRecordsTest, EmbeddingPredicatesReadTheirBits) {
    struct Case {
        unsigned int flags;
        bool profile, iptcData, padding, iptc, label, name;
    };
    const Case cases[] = {
        {0x10000, false, false, true, false, false, false},
        {0x11001, false, true, false, true, false, false},
        {0x11002, false, true, false, false, true, false},
        {0x11004, false, true, false, false, false, true},
        {0x11007, false, true, false, true, true, true},
        {0x01001, false, false, false, false, false, false},  // without 0x10000 nothing embeds
        {0x20000, true, false, false, false, false, false},
        {0x31007, true, true, false, true, true, true},
        {0x10007, false, true, false, false, false, false},  // the camera fields need 0x1000
    };
    for (const Case& c : cases) {
        COvvTransferSettingData record;
        record.m_embeddingFlags = c.flags;
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(record.IsEmbeddedProfile(), c.profile);
        EXPECT_EQ(record.IsEmbeddedIPTCData(), c.iptcData);
        EXPECT_EQ(record.IsEmbeddedIPTCPadding(), c.padding);
        EXPECT_EQ(record.IsEmbeddedIPTC(), c.iptc);
        EXPECT_EQ(record.IsEmbeddedCameraLabel(), c.label);
        EXPECT_EQ(record.IsEmbeddedCameraName(), c.name);
    }
}

// The values 2 and 0xFF would fail a comparison with 1, so the predicates have to test for
// non-zero.
TEST(OvvTransferRecordsTest, FlagsReadAnyNonZeroValueAsTrue) {
    COvvTransferSettingData record;
    EXPECT_FALSE(record.IsUseBackupDestination());
    EXPECT_FALSE(record.IsUsePrimarySetting());
    record.m_useBackupDestination = 2;
    record.m_usePrimarySetting = 0xFF;
    EXPECT_TRUE(record.IsUseBackupDestination());
    EXPECT_TRUE(record.IsUsePrimarySetting());
}

// The three kinds are read by comparing the 0xF00 part as a whole and not bit by bit: 0x300
// creates a subfolder but matches neither 0x100 nor 0x200. Higher bits are ignored, so 0xF401
// still reads as 0x400. The lowest bit decides about copying the folder.
TEST(OvvTransferRecordsTest, FolderCreationTests) {
    using R = COvvTransferSettingData;
    struct Case {
        unsigned int value;
        bool sub, eachTransfer, eachCamera, designation, copyFolder;
    };
    const Case cases[] = {
        {0x000, false, false, false, false, false}, {0x100, true, true, false, false, false},
        {0x200, true, false, true, false, false},   {0x400, true, false, false, true, false},
        {0x300, true, false, false, false, false},  {0x101, true, true, false, false, true},
        {0x102, true, true, false, false, false},   {0xF401, true, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(R::IsCreateSubFolder(c.value), c.sub);
        EXPECT_EQ(R::IsCreateEachTransfer(c.value), c.eachTransfer);
        EXPECT_EQ(R::IsCreateEachCamera(c.value), c.eachCamera);
        EXPECT_EQ(R::IsCreateDesignation(c.value), c.designation);
        EXPECT_EQ(R::IsCopyFolder(c.value), c.copyFolder);
    }
}

TEST(OvvTransferRecordsTest, NamedDefaults) {
    const COvvTransferDeviceLimitData limits;
    EXPECT_EQ(limits.m_value1, 1);
    EXPECT_EQ(limits.m_value2, 1);
    EXPECT_EQ(limits.m_value3, 1);
    EXPECT_EQ(limits.m_value4, 0);
    EXPECT_EQ(limits.m_flag, 0);

    const COvvFavoriteFolderData favorite;
    // This flag starts out set, unlike the value beside it, and any non-zero value will do.
    EXPECT_NE(favorite.m_flag, 0);
    EXPECT_EQ(favorite.m_value, 0);

    const COvvTransferSettingData setting;
    EXPECT_EQ(setting.m_embeddingFlags, 0u);
    EXPECT_TRUE(setting.m_text1.IsEmpty());
    for (unsigned char flag : setting.m_flags) EXPECT_EQ(flag, 0);
}

// One dimension is not enough: 640x0 and 0x480 both count as having no size.
TEST(OvvTransferRecordsTest, EffectiveImageSizeNeedsBothDimensions) {
    for (auto [width, height, effective] :
         {std::tuple{0, 0, false}, {640, 0, false}, {0, 480, false}, {640, 480, true}}) {
        COvvTransferSourceData record;
        record.m_imageWidth = width;
        record.m_imageHeight = height;
        EXPECT_EQ(record.IsEffectiveImageSize(), effective) << width << "x" << height;
    }
}

TEST(OvvTransferRecordsTest, ItemInfoCopyOwnsItsListAndTexts) {
    COvvTransferItemInfoData source;
    source.m_list.resize(2);
    source.m_list[0].m_value1 = 7;
    source.m_text = Utf8("first");
    source.m_data[3] = 9;

    // The copy is changed in four ways, through an element, the list's length, the text and the
    // array, so a share in any of them would show in the source.
    COvvTransferItemInfoData copy(source);
    copy.m_list[0].m_value1 = 8;
    copy.m_list.emplace_back();
    copy.m_text = Utf8("changed");
    copy.m_data[3] = 1;
    EXPECT_EQ(source.m_list.size(), 2u);
    EXPECT_EQ(source.m_list[0].m_value1, 7);
    EXPECT_EQ(Text(source.m_text), "first");
    EXPECT_EQ(source.m_data[3], 9);

    COvvTransferItemInfoData assigned;
    assigned = source;
    // Assigning through a reference avoids the warning some compilers give for a plain
    // self-assignment. An operator that cleared its target before copying would lose the list and
    // the text here.
    const COvvTransferItemInfoData& itself = assigned;
    assigned = itself;  // nothing changes
    EXPECT_EQ(assigned.m_list.size(), 2u);
    EXPECT_EQ(Text(assigned.m_text), "first");
}

TEST(OvvTransferRecordsTest, FtpSettingsEqualFieldByField) {
    COvvFTPSettingData a, b;
    EXPECT_TRUE(a == b);
    a.m_text4 = Utf8("host");
    b.m_text4 = Utf8("host");
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    b.m_text4 = Utf8("Host");  // texts compare with case
    EXPECT_TRUE(a != b);
    b.m_text4 = Utf8("host");
    // A single differing flag is enough to make the records unequal, even with all texts the same.
    b.m_flag3 = 1;
    EXPECT_FALSE(a == b);
}

// Only the key takes part in the comparison, so the records are equal while their file names
// differ. The file name is built as name, dot and extension, and the dot is added even when both
// are empty. A null output is accepted and still gives 0.
TEST(OvvTransferRecordsTest, CustomMusicEqualsByKeyAndNamesItsFile) {
    COvvCustomMusicData a, b;
    a.m_key = b.m_key = 4;
    a.m_fileName = Utf8("song");
    a.m_extension = Utf8("mp3");
    b.m_fileName = Utf8("other");
    EXPECT_TRUE(a == b);
    b.m_key = 5;
    EXPECT_FALSE(a == b);

    COvvStringData file;
    EXPECT_EQ(a.GetCustomFile(&file), 0u);
    EXPECT_EQ(Text(file), "song.mp3");
    const COvvCustomMusicData empty;
    EXPECT_EQ(empty.GetCustomFile(&file), 0u);
    EXPECT_EQ(Text(file), ".");
    EXPECT_EQ(empty.GetCustomFile(nullptr), 0u);

    // Assignment copies the key along with the names, so b goes from 5 back to 4.
    b = a;
    EXPECT_EQ(b.m_key, 4);
    EXPECT_EQ(Text(b.m_fileName), "song");
}

TEST(OvvImageRecordsTest, SupportedDataListIsExactlyTheNineKinds) {
    // The two entries put in beforehand would make eleven if the function only appended, so nine
    // shows that it replaces the contents.
    std::vector<COvvMultiTamselData::eOvvMultiTamselData> list = {COvvMultiTamselData::kOvvMultiTamsel5,
                                                                  COvvMultiTamselData::kOvvMultiTamsel5};
    COvvMultiTamselData::GetSupportedDataList(list);
    ASSERT_EQ(list.size(), 9u);
    // The kinds have to come in order and without gaps, from 0 to 8.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(list[i], i);
}

TEST(OvvImageRecordsTest, RepeatedIptcKeysKeepInsertionOrderThroughCopies) {
    COvvMultiIPTCData record;
    for (const char* text : {"one", "two", "three"}) record.m_entries.m_entries.emplace(25, Utf8(text));
    // This key goes in last but has to come out first, since entries are sorted by key. Insertion
    // order counts only among equal keys.
    record.m_entries.m_entries.emplace(5, Utf8("before"));
    record.m_keys2.insert(25);

    auto texts = [](const COvvIPTCData& data) {
        std::vector<std::pair<unsigned int, std::string>> out;
        for (const auto& [key, text] : data.m_entries) out.emplace_back(key, Text(text));
        return out;
    };
    const std::vector<std::pair<unsigned int, std::string>> expected = {
        {5, "before"}, {25, "one"}, {25, "two"}, {25, "three"}};
    EXPECT_EQ(texts(record.m_entries), expected);

    COvvMultiIPTCData copy(record);
    EXPECT_EQ(texts(copy.m_entries), expected);
    // With repeated keys, find may return any of the entries for 25. That does not matter here,
    // because the change only has to stay inside the copy.
    copy.m_entries.m_entries.find(25)->second = Utf8("changed");
    copy.m_entries.m_entries.emplace(25, Utf8("four"));
    copy.m_keys2.clear();
    EXPECT_EQ(texts(record.m_entries), expected);
    EXPECT_EQ(record.m_keys2.count(25), 1u);

    // The preset holds the same kind of entry list, so the list can be assigned over directly and
    // must keep its order.
    COvvIPTCPresetData preset;
    preset.m_entries = record.m_entries;
    EXPECT_EQ(texts(preset.m_entries), expected);
}

TEST(OvvImageRecordsTest, TamselMapHoldsOneItemPerKindSignedOrder) {
    using T = COvvMultiTamselData;
    T record;
    T::COvvTamselItem item;
    item.m_text = Utf8("first");
    item.m_items.emplace_back(Utf8("a"), Utf8("b"));
    EXPECT_EQ(Text(item.m_items[0].m_text1), "a");
    EXPECT_EQ(Text(item.m_items[0].m_text2), "b");
    record.m_items[T::kOvvMultiTamsel0] = item;
    // The kind is already present, so emplace adds nothing and its second member is false.
    EXPECT_FALSE(record.m_items.emplace(T::kOvvMultiTamsel0, T::COvvTamselItem()).second);
    // A key of -1 comes first only when keys compare as signed numbers; as an unsigned number it
    // would be the largest and come last.
    record.m_items[static_cast<T::eOvvMultiTamselData>(-1)] = T::COvvTamselItem();
    EXPECT_EQ(record.m_items.begin()->first, -1);

    T copy = record;
    // The change lies two levels down, in an item's own list, so copying the map must also copy
    // what its items hold.
    copy.m_items[T::kOvvMultiTamsel0].m_items[0].m_text1 = Utf8("changed");
    EXPECT_EQ(Text(record.m_items[T::kOvvMultiTamsel0].m_items[0].m_text1), "a");
}

TEST(OvvImageRecordsTest, NamedDefaults) {
    const COvvGeotagData geotag;
    EXPECT_EQ(geotag.m_flag, 1);
    EXPECT_EQ(geotag.m_angle1.m_degrees, 0.0);
    const COvvGeotagData::COvvGeotagDMS angle(35, 41, 22.5);
    EXPECT_EQ(angle.m_degrees, 35.0);
    EXPECT_EQ(angle.m_minutes, 41.0);
    EXPECT_EQ(angle.m_seconds, 22.5);

    const COvvRenameData rename;
    // The fields are gathered in number order, so the expected array lines up by position: its
    // tenth entry is the 10 of m_value10. A mismatch only reports that some value differs, not
    // which one.
    const int values[] = {rename.m_value1,  rename.m_value2,  rename.m_value3,  rename.m_value4,
                          rename.m_value5,  rename.m_value6,  rename.m_value7,  rename.m_value8,
                          rename.m_value9,  rename.m_value10, rename.m_value11, rename.m_value12,
                          rename.m_value13, rename.m_value14};
    const int expected[] = {0, 1, 0, 0, 0, 1, 3, 1, 3, 10, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(values), std::end(values), std::begin(expected)));
    EXPECT_EQ(rename.m_flag1, 0);
    EXPECT_EQ(rename.m_flag2, 0);
}

TEST(OvvImageRecordsTest, EditDataCopyDuplicatesEveryBuffer) {
    COvvEditData source;
    // The block holds four bytes and no terminator, so the comparison below gives the length
    // explicitly.
    std::memcpy(source.m_buffers[3].Allocate(4), "abcd", 4);
    // The index operator alone inserts the entry, which makes the copy deal with a buffer that has
    // no block.
    source.m_buffers[9];  // an empty buffer
    source.m_values[1] = -5;
    source.m_keys.insert(2);

    // The copy needs a block of its own; with a shared one, the 'X' written below would show in
    // the source.
    COvvEditData copy(source);
    ASSERT_NE(copy.m_buffers[3].GetBuffer(), source.m_buffers[3].GetBuffer());
    static_cast<char*>(copy.m_buffers[3].GetBuffer())[0] = 'X';
    EXPECT_EQ(std::string(static_cast<const char*>(source.m_buffers[3].GetBuffer()), 4), "abcd");
    EXPECT_EQ(copy.m_buffers[9].GetBuffer(), nullptr);
    EXPECT_EQ(copy.m_values[1], -5);

    COvvEditData assigned;
    assigned = source;
    // Freeing the assigned buffer must leave the source's block and size alone.
    assigned.m_buffers[3].Free();
    EXPECT_EQ(source.m_buffers[3].GetSize(), 4u);

    COvvImagePropertyData property;
    property.m_focusAreas.resize(3);
    COvvImagePropertyData propertyCopy = property;
    propertyCopy.m_focusAreas[1].m_value3 = 8;
    EXPECT_EQ(property.m_focusAreas[1].m_value3, 0);
}

TEST(COvvBufferTest, AllocateFreeAndCopies) {
    COvvBuffer buffer;
    EXPECT_EQ(buffer.GetBuffer(), nullptr);
    EXPECT_EQ(buffer.GetSize(), 0u);
    // Freeing is allowed when nothing is allocated and leaves the buffer empty.
    buffer.Free();  // on an empty buffer
    EXPECT_EQ(buffer.GetBuffer(), nullptr);

    ASSERT_NE(buffer.Allocate(100), nullptr);
    // A second allocation replaces the first instead of adding to it, so the size is 16 and not
    // 116.
    void* block = buffer.Allocate(16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(buffer.GetBuffer(), block);
    EXPECT_EQ(buffer.GetSize(), 16u);

    const COvvBuffer empty;
    const COvvBuffer emptyCopy(empty);
    EXPECT_EQ(emptyCopy.GetBuffer(), nullptr);
    EXPECT_EQ(emptyCopy.GetSize(), 0u);

    COvvBuffer five;
    std::memcpy(five.Allocate(5), "hello", 5);
    COvvBuffer copy(five);
    // The blocks must be distinct, or the byte comparison below would compare memory with itself.
    ASSERT_NE(copy.GetBuffer(), five.GetBuffer());
    EXPECT_EQ(copy.GetSize(), 5u);
    EXPECT_EQ(std::memcmp(copy.GetBuffer(), "hello", 5), 0);

    // The target still holds its 16-byte block, so assignment has to replace it and take over the
    // size 5.
    buffer = five;
    EXPECT_EQ(buffer.GetSize(), 5u);
    const COvvBuffer& itself = buffer;
    // An operator that freed its block before copying would have nothing left to copy from.
    buffer = itself;
    EXPECT_EQ(std::memcmp(buffer.GetBuffer(), "hello", 5), 0);
    // Assigning an empty buffer has to clear both the block and the size.
    buffer = empty;
    EXPECT_EQ(buffer.GetBuffer(), nullptr);
    EXPECT_EQ(buffer.GetSize(), 0u);
}

TEST(OvvOtherRecordsTest, DefaultsAndDeepCopies) {
    const COvvOutputData output;
    EXPECT_EQ(output.m_number, 1.0);
    EXPECT_EQ(output.m_value1, 0u);
    EXPECT_EQ(output.m_value2, 0);
    EXPECT_EQ(output.m_value3, 0);
    EXPECT_EQ(output.m_value4, 0u);

    COvvProfileData profile;
    EXPECT_EQ(profile.m_text[0], '\0');
    std::strcpy(profile.m_text, "/profiles/sRGB.icc");
    std::memcpy(profile.m_data.Allocate(3), "icc", 3);
    // The record holds its text in place and its data in a separate block, so the two changes
    // below test both kinds of copying.
    COvvProfileData copy(profile);
    copy.m_text[1] = 'X';
    static_cast<char*>(copy.m_data.GetBuffer())[0] = 'X';
    EXPECT_STREQ(profile.m_text, "/profiles/sRGB.icc");
    EXPECT_EQ(std::memcmp(profile.m_data.GetBuffer(), "icc", 3), 0);

    COvvFunctionData function;
    function.m_icon.m_bitmaps[0xFFFFFFFF].m_value1 = 1;
    function.m_icon.m_bitmaps[1].m_value1 = 2;
    EXPECT_EQ(function.m_icon.m_bitmaps.begin()->first, 1u);  // keys compare unsigned
    COvvFunctionData functionCopy;
    // This goes through assignment into an existing record, where the profile above used the copy
    // constructor. The changed bitmap must not reach back into the source's map.
    functionCopy = function;
    functionCopy.m_icon.m_bitmaps[1].m_value1 = 3;
    EXPECT_EQ(function.m_icon.m_bitmaps[1].m_value1, 2u);

    COvvNodeData node;
    node.m_list2 = {1, 2, 3};
    COvvNodeData nodeCopy(node);
    // The list has to be copied by value, so the source keeps its first entry of 1.
    nodeCopy.m_list2[0] = 9;
    EXPECT_EQ(node.m_list2[0], 1u);
}

}  // namespace
