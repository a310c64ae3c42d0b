// Announced objects: kinds by extension, file and camera-folder names, the
// pairing of pictures with their sound memos, and capture dates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReceivedObjectList.h"

namespace ovt {
namespace {

// Announces the paths one call at a time, each with size 1000. The records only point at the
// texts, which callers often pass as temporaries, so the list must have taken what it needs when
// this returns.
void AddAll(ReceivedObjectList& list, const std::vector<std::u16string>& paths,
            const std::u16string& date = u"20140523T142501") {
    for (const auto& path : paths) {
        const ReceivedObjectRecord record{path.c_str(), date.c_str(), 1000};
        list.Add(&record, 1);
    }
}

// One announced path and what the list should make of it; the expected names are UTF-8, the path
// is UTF-16.
struct KindCase {
    std::u16string path;
    int32_t kind;
    std::string fileName;
    std::string folderName;
};

TEST(ReceivedObjectList, ClassifiesAndNamesEachObject) {
    // An extension counts in all capitals or all small letters, so "Jpg" is of the other kind. It
    // is taken from the file name alone: the dot in "100.ABC" gives README none. The folder is
    // just the last one before the name, or empty without one, and U+00E9 becomes the two bytes C3
    // A9.
    const KindCase cases[] = {
        {u"/DCIM/100ABCDE/DSC_0001.JPG", kKindJpeg, "DSC_0001.JPG", "100ABCDE"},
        {u"/DCIM/100ABCDE/DSC_0001.jpeg", kKindJpeg, "DSC_0001.jpeg", "100ABCDE"},
        {u"/DCIM/100ABCDE/DSC_0001.QRF", kKindRaw, "DSC_0001.QRF", "100ABCDE"},
        {u"/DCIM/100ABCDE/DSC_0001.wav", kKindSoundMemo, "DSC_0001.wav", "100ABCDE"},
        {u"/DCIM/100ABCDE/DSC_0001.MOV", kKindMovie, "DSC_0001.MOV", "100ABCDE"},
        {u"/DCIM/100ABCDE/DSC_0001.TIFF", kKindTiff, "DSC_0001.TIFF", "100ABCDE"},
        {u"/DCIM/100ABCDE/DSC_0001.tif", kKindTiff, "DSC_0001.tif", "100ABCDE"},
        {u"/DCIM/100ABCDE/DSC_0001.PNG", kKindPng, "DSC_0001.PNG", "100ABCDE"},
        {u"/DCIM/100ABCDE/DSC_0001.Jpg", kKindOther, "DSC_0001.Jpg", "100ABCDE"},
        {u"/DCIM/100ABCDE/DSC_0001.NEF", kKindOther, "DSC_0001.NEF", "100ABCDE"},
        {u"/DCIM/100.ABC/README", kKindOther, "README", "100.ABC"},
        {u"DSC_0001.JPG", kKindJpeg, "DSC_0001.JPG", ""},
        {u"100ABCDE/DSC_0001.JPG", kKindJpeg, "DSC_0001.JPG", "100ABCDE"},
        {u"/DCIM/100ABCDE/caf\u00e9.JPG", kKindJpeg, "caf\xc3\xa9.JPG", "100ABCDE"},
    };
    for (const auto& c : cases) {
        ReceivedObjectList list;
        AddAll(list, {c.path});
        const auto entry = list.Find(c.path.c_str());
        ASSERT_TRUE(entry) << c.fileName;
        EXPECT_EQ(entry->type, c.kind) << c.fileName;
        EXPECT_EQ(entry->fileName, c.fileName);
        EXPECT_EQ(entry->folderName, c.folderName) << c.fileName;
        EXPECT_EQ(entry->size, 1000u);
        // Being announced makes an entry neither ready nor taken.
        EXPECT_FALSE(entry->ready);
        EXPECT_FALSE(entry->taken);
    }
}

struct PairCase {
    const char* what;
    std::vector<std::u16string> paths;  // added in this order
    // Counted from 0 in the order of adding; -1 means no memo.
    int32_t expectedPairOfFirst;        // pairIndex of paths[0]
};

TEST(ReceivedObjectList, PairsPicturesWithTheirSoundMemos) {
    // Folder and number decide a pair, not the letters before the number: XYZ_0001.WAV at index 1
    // is taken for DSC_0001.JPG, and DSC_0001.WAV at index 2 comes too late. A name as short as
    // "A.JPG" gets no pair even with an equal memo name beside it.
    const PairCase cases[] = {
        {"same folder and number", {u"/DCIM/100ABCDE/DSC_0001.JPG", u"/DCIM/100ABCDE/DSC_0001.WAV"}, 1},
        {"memo announced first",
         {u"/DCIM/100ABCDE/DSC_0001.QRF", u"/DCIM/100ABCDE/DSC_0002.JPG", u"/DCIM/100ABCDE/DSC_0001.WAV"},
         2},
        {"pictures announced before their memo",
         {u"/DCIM/100ABCDE/DSC_0001.JPG", u"/DCIM/100ABCDE/DSC_0001.QRF", u"/DCIM/100ABCDE/DSC_0001.WAV"},
         2},
        {"first memo wins",
         {u"/DCIM/100ABCDE/DSC_0001.JPG", u"/DCIM/100ABCDE/XYZ_0001.WAV", u"/DCIM/100ABCDE/DSC_0001.WAV"},
         1},
        {"a movie gets no memo", {u"/DCIM/100ABCDE/DSC_0001.MOV", u"/DCIM/100ABCDE/DSC_0001.WAV"}, -1},
        {"a memo gets no memo", {u"/DCIM/100ABCDE/DSC_0001.WAV", u"/DCIM/100ABCDE/DSC_0001.wav"}, -1},
        {"other folder", {u"/DCIM/100ABCDE/DSC_0001.JPG", u"/DCIM/101ABCDE/DSC_0001.WAV"}, -1},
        {"other number", {u"/DCIM/100ABCDE/DSC_0001.JPG", u"/DCIM/100ABCDE/DSC_0002.WAV"}, -1},
        {"short names", {u"/DCIM/100ABCDE/A.JPG", u"/DCIM/100ABCDE/A.WAV"}, -1},
        {"no folder on either", {u"DSC_0001.JPG", u"DSC_0001.WAV"}, 1},
        {"a memo in mixed case is no memo",
         {u"/DCIM/100ABCDE/DSC_0001.JPG", u"/DCIM/100ABCDE/DSC_0001.Wav"},
         -1},
    };
    for (const auto& c : cases) {
        ReceivedObjectList list;
        AddAll(list, c.paths);
        // Only the first path's entry is checked, so the picture in question has to lead its list.
        const auto first = list.Find(c.paths[0].c_str());
        ASSERT_TRUE(first) << c.what;
        EXPECT_EQ(first->pairIndex, c.expectedPairOfFirst) << c.what;
    }
}

TEST(ReceivedObjectList, LaterAnnouncementOfAPathWinsAndClearEmpties) {
    ReceivedObjectList list;
    const std::u16string path = u"/DCIM/100ABCDE/DSC_0001.JPG";
    AddAll(list, {path});
    // The same path with another size, so that the size tells which of the two announcements Find
    // returns.
    const ReceivedObjectRecord again{path.c_str(), u"", 2000};
    list.Add(&again, 1);
    ASSERT_TRUE(list.Find(path.c_str()));
    EXPECT_EQ(list.Find(path.c_str())->size, 2000u);
    // An unannounced path and a null one both give an empty result rather than an error.
    EXPECT_FALSE(list.Find(u"/DCIM/100ABCDE/DSC_0002.JPG"));
    EXPECT_FALSE(list.Find(nullptr));
    list.Clear();
    EXPECT_FALSE(list.Find(path.c_str()));
    list.Add(nullptr, 3);  // nothing to add, nothing read
}

TEST(ReceivedObjectList, ReadsPtpCaptureDates) {
    struct DateCase {
        const char16_t* text;
        bool valid;
    };
    // A fraction after the seconds is accepted. Refused are fields out of range (month 13), a day
    // its month lacks (31 February), a text too short, letters among the digits, a space in place
    // of the T, and the year 1903.
    const DateCase cases[] = {
        {u"20140523T142501", true},  {u"20140523T142501.0", true}, {u"20141332T250000", false},
        {u"20140231T120000", false}, {u"2014052", false},          {u"2014AB23T142501", false},
        {u"20140523 142501", false}, {u"19031231T235959", false},
    };
    for (const auto& c : cases) {
        const uint64_t date = ParsePtpDateTime(c.text);
        // Eight units can be read even from the shortest text: "2014052" has seven and its closing
        // zero.
        EXPECT_EQ(date != kInvalidCaptureDate, c.valid) << std::string(c.text, c.text + 8);
    }
    // No date, whether empty or null, gives 0.
    EXPECT_EQ(ParsePtpDateTime(u""), 0u);
    EXPECT_EQ(ParsePtpDateTime(nullptr), 0u);
    // One second later is one second more, in the upper 48 bits.
    EXPECT_EQ(ParsePtpDateTime(u"20140523T142502") - ParsePtpDateTime(u"20140523T142501"), uint64_t{1} << 16);
}

}  // namespace
}  // namespace ovt

namespace ovt {
namespace {

// Indexes follow the order of adding, and one past the end or in a cleared list gives an empty
// result.
TEST(ReceivedObjectList, EntryAtHandsOutCopiesInOrderAndNothingPastTheEnd) {
    ReceivedObjectList list;
    AddAll(list, {u"/DCIM/100ABCDE/DSC_0001.JPG", u"/DCIM/100ABCDE/DSC_0002.TIF"});
    ASSERT_TRUE(list.EntryAt(0));
    EXPECT_EQ(list.EntryAt(0)->fileName, "DSC_0001.JPG");
    EXPECT_EQ(list.EntryAt(1)->fileName, "DSC_0002.TIF");
    EXPECT_FALSE(list.EntryAt(2));
    // The largest possible index: a bounds check that added 1 to it would wrap to 0 and let it
    // through.
    EXPECT_FALSE(list.EntryAt(static_cast<std::size_t>(-1)));
    list.Clear();
    EXPECT_FALSE(list.EntryAt(0));
}

// The entries are a picture at 0, its memo at 1 and a TIFF without a memo at 2. A picture is held
// back until its memo is ready too, and meanwhile does not block the entries after it.
TEST(ReceivedObjectList, TakeNextReadyWaitsForTheSoundMemoAndHandsOutEachEntryOnce) {
    ReceivedObjectList list;
    AddAll(list,
           {u"/DCIM/100ABCDE/DSC_0001.JPG", u"/DCIM/100ABCDE/DSC_0001.WAV", u"/DCIM/100ABCDE/DSC_0002.TIF"});
    EXPECT_FALSE(list.TakeNextReady());  // nothing ready
    // Marking a path that was never announced reports false.
    EXPECT_FALSE(list.MarkReady(u"/DCIM/100ABCDE/DSC_0009.JPG"));
    ASSERT_TRUE(list.MarkReady(u"/DCIM/100ABCDE/DSC_0001.JPG"));
    EXPECT_FALSE(list.TakeNextReady());  // its sound memo is not
    ASSERT_TRUE(list.MarkReady(u"/DCIM/100ABCDE/DSC_0002.TIF"));
    // The TIFF overtakes the picture at index 0, which still waits for its memo.
    auto taken = list.TakeNextReady();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->fileName, "DSC_0002.TIF");
    // The flag is set before the copy is made, so the copy shows it as well.
    EXPECT_TRUE(taken->taken);
    // The memo becoming ready is what frees the picture; the picture is not marked again.
    ASSERT_TRUE(list.MarkReady(u"/DCIM/100ABCDE/DSC_0001.WAV"));
    taken = list.TakeNextReady();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->fileName, "DSC_0001.JPG");
    EXPECT_FALSE(list.TakeNextReady());  // the memo itself is never handed out, nothing twice
    // Read from the list again, to see that its own entry was flagged and not just the copy handed
    // out.
    EXPECT_TRUE(list.EntryAt(0)->taken);
    // The memo is ready by now but stays untaken, since only its picture was handed out.
    EXPECT_FALSE(list.EntryAt(1)->taken);
}

}  // namespace
}  // namespace ovt
