/*
 * Runs the file helpers on real files in temporary folders. The helpers take and return wide
 * paths, so W widens the test's paths on the way in and NativePath narrows them again for system
 * calls. Failure comes back as false, an empty string or an empty optional, and the tests then
 * check that the refused call left files, dates, references or arrays as they were. The move rules
 * are also run on a set of different disks.
 */
#include "FNFileUtils.h"

#include "FileText.h"
#include "MountedImage.h"
#include "TempFolder.h"

#include <orvel/paths.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

namespace storage {

using orvel::test::fileText;

namespace {

// Goes through the string class's conversion, so a path that is not valid in the system encoding
// would arrive as an empty string.
FNWideString W(const std::filesystem::path& path) { return FNWideString(path.c_str()); }

}  // namespace

TEST(FNFileUtils, CreateUniqueFileSkipsTakenNamesAndStaysInItsFolder) {
    orvel::test::TempFolder dir("ptpipstorage");
    FNWideString first = CreateUniqueFile(W(dir.path()), FNWideString(L"obj_"));
    ASSERT_FALSE(first.IsEmpty());
    FNWideString name = FileNamePart(first);
    EXPECT_EQ(0, name.Find(L"obj_"));
    // The first 4 is the prefix "obj_" and the last 4 is ".tmp"; the name is 27 characters long in
    // total.
    EXPECT_EQ(4 + 8 + 8 + 3 + 4, name.Length());
    EXPECT_EQ(L".tmp", std::wstring(name.Text() + name.Length() - 4));
    FNWideString second = CreateUniqueFile(W(dir.path()), FNWideString(L"obj_"));
    ASSERT_FALSE(second.IsEmpty());
    EXPECT_FALSE(first == second);
    // The function creates the file as well as naming it, and that file is what keeps the second
    // call from returning the same name.
    EXPECT_TRUE(ItemExists(first));
    EXPECT_TRUE(ItemExists(second));

    EXPECT_TRUE(CreateUniqueFile(W(dir / "missing"), FNWideString(L"obj_")).IsEmpty());
    // A prefix with a path in it would place the file in the parent folder, so it is refused.
    EXPECT_TRUE(CreateUniqueFile(W(dir.path()), FNWideString(L"../obj_")).IsEmpty());
}

TEST(FNFileUtils, MoveItemMovesAndRenamesButNeverReplaces) {
    orvel::test::TempFolder dir("ptpipstorage");
    dir.file("a/x", "picture");
    std::filesystem::create_directories(dir / "b");
    ASSERT_TRUE(MoveItem(W(dir / "a/x"), W(dir / "b/x")));
    EXPECT_EQ("picture", fileText(dir / "b/x"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a/x"));

    ASSERT_TRUE(MoveItem(W(dir / "b/x"), W(dir / "a/y")));  // folder and name at once
    EXPECT_EQ("picture", fileText(dir / "a/y"));

    dir.file("b/y", "other");
    EXPECT_FALSE(MoveItem(W(dir / "a/y"), W(dir / "b/y")));
    EXPECT_EQ("picture", fileText(dir / "a/y"));
    EXPECT_EQ("other", fileText(dir / "b/y"));
    // The remaining refusals are a source that does not exist, a target folder that does not
    // exist, and a target without a file name.
    EXPECT_FALSE(MoveItem(W(dir / "a/missing"), W(dir / "b/z")));
    EXPECT_FALSE(MoveItem(W(dir / "a/y"), W(dir / "none/y")));
    EXPECT_FALSE(MoveItem(W(dir / "a/y"), W(dir / "b/")));
    EXPECT_EQ("picture", fileText(dir / "a/y"));
}

// On a card's FAT or exFAT, which know neither a rename that never replaces nor a hard link, too.
class MoveItemOn : public orvel::test::OnEachDisk {};

TEST_P(MoveItemOn, MovesButNeverReplacesOnEveryFileSystem) {
    const std::filesystem::path& dir = Folder();
    std::filesystem::create_directories(dir / "a");
    std::filesystem::create_directories(dir / "b");
    std::ofstream(dir / "a/x") << "picture";
    std::ofstream(dir / "b/y") << "other";
    EXPECT_FALSE(MoveItem(W(dir / "a/x"), W(dir / "b/y")));
    EXPECT_EQ("other", fileText(dir / "b/y"));
    ASSERT_TRUE(MoveItem(W(dir / "a/x"), W(dir / "b/x")));
    EXPECT_EQ("picture", fileText(dir / "b/x"));
    // The refused move left x here and the second one took it, so anything still in the folder
    // would be a leftover of the move itself.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "a")) << "no claim and no second name left";
}

// TEST_P registers nothing by itself; this makes one case for each disk, named by diskName.
INSTANTIATE_TEST_SUITE_P(Disks, MoveItemOn, orvel::test::kEachDisk, orvel::test::diskName);

TEST(FNFileUtils, SetItemDatesSetsTheLocalModificationDate) {
    orvel::test::TempFolder dir("ptpipstorage");
    FNWideString file = W(dir.file("p.jpg", "x"));
    // The text is local time and a fraction of a second is accepted, so the check below reads the
    // date back with localtime_r.
    ASSERT_TRUE(SetItemDates(file, FNWideString(L"20240131T235959.5")));
    struct stat info {};
    ASSERT_EQ(0, ::stat(NativePath(file).Text(), &info));
    std::tm local{};
    ASSERT_NE(nullptr, ::localtime_r(&info.st_mtim.tv_sec, &local));
    // tm_year counts from 1900 and tm_mon from 0, so January is 0.
    EXPECT_EQ(2024 - 1900, local.tm_year);
    EXPECT_EQ(0, local.tm_mon);
    EXPECT_EQ(31, local.tm_mday);
    EXPECT_EQ(23, local.tm_hour);
    EXPECT_EQ(59, local.tm_min);
    EXPECT_EQ(59, local.tm_sec);

    // In order: a digit short, a letter in the day, month 13, 30 February, hour 24, minute 60 and
    // day 0. mktime would quietly carry such values over, 30 February into 1 March, so the ranges
    // have to be checked separately.
    for (const wchar_t* bad : {L"20240131T23595", L"2024013xT235959", L"20241331T235959", L"20240230T120000",
                               L"20240131T245959", L"20240131T236059", L"20240100T120000"}) {
        EXPECT_FALSE(SetItemDates(file, FNWideString(bad))) << bad;
    }
    EXPECT_FALSE(SetItemDates(W(dir / "missing"), FNWideString(L"20240131T235959")));
    ASSERT_EQ(0, ::stat(NativePath(file).Text(), &info));
    EXPECT_EQ(59, ::localtime_r(&info.st_mtim.tv_sec, &local)->tm_sec);  // a refused date changed nothing
}

TEST(FNFileUtils, FileReferencesFollowTheItemNotThePlace) {
    orvel::test::TempFolder dir("ptpipstorage");
    FNWideString file = W(dir.file("a", "1"));
    FNFileRef ref;
    ASSERT_TRUE(GetFSRefForPath(file, ref));
    EXPECT_TRUE(PathFromFSRef(ref) == file);
    EXPECT_FALSE(GetFSRefForPath(W(dir / "missing"), ref));
    EXPECT_TRUE(PathFromFSRef(ref) == file);  // a failed look-up leaves the reference alone

    ASSERT_TRUE(DeleteItem(file));
    dir.file("a", "another item at the same place");
    // The new file may take the old inode or the next one (ext4 without a journal
    // passes over an inode just freed): one beside the new file's is another item.
    struct stat now {};
    ASSERT_EQ(0, ::stat(NativePath(file).Text(), &now));
    // The copy differs from ref in the inode alone, so a file present at the old place is not
    // enough for a match.
    FNFileRef stale = ref;
    stale.inode = now.st_ino + 1;
    EXPECT_TRUE(PathFromFSRef(stale).IsEmpty());
    ASSERT_TRUE(DeleteItem(file));
    EXPECT_TRUE(PathFromFSRef(ref).IsEmpty());
}

TEST(FNFileUtils, FileURLsRoundTripAndForeignOnesAreRefused) {
    struct Case {
        const wchar_t* path;
        const char* url;
    };
    // The URL ends in a slash even for a file, and a slash already there is not doubled. The way
    // back drops it, except for the root, where it is the whole path.
    for (const Case& c : {Case{L"/a/b c/d.jpg", "file:///a/b%20c/d.jpg/"}, Case{L"/tmp/", "file:///tmp/"},
                          Case{L"/x%y#z", "file:///x%25y%23z/"}, Case{L"/", "file:///"}}) {
        std::optional<std::string> url = CreateURLForPath(FNWideString(c.path));
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(c.url, *url);
        std::wstring back = c.path;
        if (back.size() > 1 && back.back() == L'/') back.pop_back();
        EXPECT_STREQ(back.c_str(), PathFromURL(*url).Text());
    }
    EXPECT_FALSE(CreateURLForPath(FNWideString()));
    EXPECT_STREQ(L"/a", PathFromURL("file://localhost/a").Text());
    // Besides an empty text, these are a foreign scheme, a host other than localhost, a cut or
    // non-hex escape, an escaped zero that would end the path early, and a URL without a path.
    for (const char* bad :
         {"", "http://host/a", "file://host/a", "file:///a%2", "file:///a%zz", "file:///a%00b", "file:"}) {
        EXPECT_TRUE(PathFromURL(bad).IsEmpty()) << bad;
    }
}

TEST(FNFileUtils, CopyTextToUTF16KeepsLowUnitsAndRefusesASmallArray) {
    const FNWideString text(L"a\u00E9\U0001F600");
    char16_t units[4] = {9, 9, 9, 9};
    ASSERT_TRUE(CopyTextToUTF16(text, units, 4));
    EXPECT_EQ(u'a', units[0]);
    EXPECT_EQ(u'\u00E9', units[1]);
    // U+1F600 is cut to its low 16 bits, F600, and takes one unit; WideToUTF16 would write a
    // surrogate pair.
    EXPECT_EQ(char16_t(0xF600), units[2]);
    EXPECT_EQ(0, units[3]);
    char16_t small[3] = {7, 7, 7};
    // Three characters and the terminator need four units. The size is checked before writing, so
    // the first unit keeps its 7.
    EXPECT_FALSE(CopyTextToUTF16(text, small, 3));
    EXPECT_EQ(7, small[0]);
    EXPECT_FALSE(CopyTextToUTF16(text, nullptr, 4));
}

TEST(FNFileUtils, DataFolderIsTheUsersDataFolderMadeWhenMissing) {
    orvel::test::TempFolder dir("ptpipstorage");
    orvel::paths::setRoot(dir.path());
    ::unsetenv("XDG_DATA_HOME");  // this process's own environment: the folder comes from the home
    FNWideString folder = DataFolder();
    // The root is process-wide and is put back before the assertions, because a failing ASSERT
    // leaves the test at once and later tests would inherit it.
    orvel::paths::setRoot({});
    ASSERT_FALSE(folder.IsEmpty());
    EXPECT_EQ(0, std::wstring(folder.Text()).find(dir.path().wstring()));
    EXPECT_TRUE(std::filesystem::is_directory(NativePath(folder).Text()));
}

}  // namespace storage
