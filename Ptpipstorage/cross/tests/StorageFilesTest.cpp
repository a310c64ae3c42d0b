/*
 * Checks how temporary files are named and how the file helpers treat paths, links and
 * permissions. A temporary name joins a readable part with a hash, and the tests look for inputs
 * whose readable parts agree to see that the hash still parts them. The helpers are then tried on
 * real files in a folder of the test's own, with stat showing the modes that result. The temporary
 * folder is a setting kept between calls, so the order of the calls in its test matters.
 */
#include "FNFileUtils.h"
#include "TempFileName.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <cwctype>

namespace storage {

namespace {

TEST(TempFileName, IsOnePlainDeterministicNameUniquePerObject) {
    struct Case {
        const wchar_t* id;
        const wchar_t* path;
        const wchar_t* date;
        uint32_t size;
        const wchar_t* stem;
    };
    // The path loses its dots as well as its slashes, while the device and the date keep their
    // dots: "20140102T030405.0" stays as it is and "../.." becomes ".._..". No separator is left,
    // so the name cannot lead out of its folder.
    const Case cases[] = {
        {L"AB12", L"/DCIM/100CAMRA/IMG_0001.JPG", L"20140102T030405", 4321,
         L"AB12__DCIM_100CAMRA_IMG_0001_JPG_20140102T030405_4321_"},
        {L"AB12", L"/a.b", L"20140102T030405.0", 1, L"AB12__a_b_20140102T030405.0_1_"},
        {L"../..", L"x", L"../../etc", 2, L".._.._x_.._.._etc_2_"},
        {L"id\n", L"x", L"d\\", 3, L"id__x_d__3_"},
    };
    for (const Case& c : cases) {
        FNWideString name =
            TempFileName(FNWideString(c.id), FNWideString(c.path), FNWideString(c.date), c.size);
        FNWideString stem(c.stem);
        // The readable part, then 16 hexadecimal digits of the hash.
        ASSERT_EQ(stem.Length() + 16 + 4, name.Length()) << c.stem;
        EXPECT_TRUE(name.Head(stem.Length()) == stem) << c.stem;
        EXPECT_STREQ(L".tmp", name.Substring(name.Length() - 4).Text());
        for (int32_t i = stem.Length(); i < stem.Length() + 16; ++i)
            EXPECT_TRUE(std::iswxdigit(name.CharAt(i)));
        // The same object must get the same name each time, or its file could not be found again
        // from its properties.
        EXPECT_TRUE(name ==
                    TempFileName(FNWideString(c.id), FNWideString(c.path), FNWideString(c.date), c.size));
    }

    // Objects whose readable parts agree still get files of their own.
    auto name = [](const wchar_t* id, const wchar_t* path, const wchar_t* date, uint32_t size) {
        return TempFileName(FNWideString(id), FNWideString(path), FNWideString(date), size);
    };
    // This and the next two share the readable part
    // "CAM__DCIM_100EVIL_A_JPG_20140102T030405_1048576_", so only the hash can tell them apart.
    const FNWideString a = name(L"CAM", L"/DCIM/100EVIL/A.JPG", L"20140102T030405", 1048576);
    EXPECT_FALSE(a == name(L"CAM", L"/DCIM/100EVIL/A_JPG", L"20140102T030405", 1048576));
    EXPECT_FALSE(a == name(L"CAM", L"/DCIM_100EVIL/A.JPG", L"20140102T030405", 1048576));
    // Both give "C___x", and even the raw fields joined together are the same "C_/x". The hash has
    // to take in where one field ends and the next begins.
    EXPECT_FALSE(name(L"C_", L"/x", L"d", 1) == name(L"C", L"_/x", L"d", 1));
    EXPECT_FALSE(name(L"C", L"/x", L"d", 1) == name(L"C", L"/x", L"d", 2));
    EXPECT_FALSE(name(L"C", L"/x", L"d", 1) == name(L"C", L"/x", L"e", 1));

    // Twins: each handle a file of its own, none the object's own.
    const FNWideString own = TempFileName(FNWideString(L"C"), FNWideString(L"/x"), FNWideString(L"d"), 1);
    const FNWideString twin =
        TempFileName(FNWideString(L"C"), FNWideString(L"/x"), FNWideString(L"d"), 1, 7u);
    EXPECT_FALSE(own == twin);
    EXPECT_FALSE(twin == TempFileName(FNWideString(L"C"), FNWideString(L"/x"), FNWideString(L"d"), 1, 8u));
    // Handle 0 counts as a handle: its name differs from the one made without any.
    EXPECT_FALSE(own == TempFileName(FNWideString(L"C"), FNWideString(L"/x"), FNWideString(L"d"), 1, 0u));
    EXPECT_TRUE(twin == TempFileName(FNWideString(L"C"), FNWideString(L"/x"), FNWideString(L"d"), 1, 7u));
}

TEST(TempFileName, OverLongNamesAreShortenedTheSameWayEveryTime) {
    // The device alone comes to 172 * 3 = 516 bytes, about twice the 255 allowed below for the
    // whole name.
    FNWideString id(L'\x4E2D', 172);  // three bytes each in the narrow form
    FNWideString path(L'p', 254);
    FNWideString name = TempFileName(id, path, FNWideString(L"20140102T030405"), 9);
    EXPECT_LE(FNString(name.Text()).Length(), 255);
    EXPECT_EQ(-1, name.Find(L'/'));
    EXPECT_TRUE(name == TempFileName(id, path, FNWideString(L"20140102T030405"), 9));
    // Shortening must not cut away what tells objects apart; these two differ in nothing but the
    // size.
    EXPECT_FALSE(name == TempFileName(id, path, FNWideString(L"20140102T030405"), 10));
}

TEST(FNFileUtils, Paths) {
    struct Case {
        const wchar_t* path;
        const wchar_t* parent;
        const wchar_t* name;
    };
    // The split is at the last slash, and the slash itself goes to neither side. A file directly
    // under the root thus has an empty parent, and a path ending in a slash has an empty name.
    for (const Case& c : {Case{L"/a/b/c", L"/a/b", L"c"}, Case{L"c", L"", L"c"}, Case{L"/c", L"", L"c"},
                          Case{L"/a/", L"/a", L""}}) {
        EXPECT_STREQ(c.parent, ParentPath(FNWideString(c.path)).Text()) << c.path;
        EXPECT_STREQ(c.name, FileNamePart(FNWideString(c.path)).Text()) << c.path;
    }
    EXPECT_STREQ(L"/tmp/x.tmp", JoinPath(FNWideString(L"/tmp/"), FNWideString(L"/x.tmp")).Text());
    // Joining leaves one slash between the parts when each side brings one, but does not tidy a
    // double slash the folder already had.
    EXPECT_STREQ(L"/tmp//x", JoinPath(FNWideString(L"/tmp//"), FNWideString(L"x")).Text());
}

TEST(FNFileUtils, DataForkIsCreatedPrivateAndNeverFollowsALink) {
    orvel::test::TempFolder dir("ptpipstorage");
    FNWideString folder(dir.path().c_str());
    FNWideString file = JoinPath(folder, FNWideString(L"a.tmp"));
    int fd = OpenDataFork(file);
    ASSERT_GE(fd, 0);
    // Starts at 99 so that a size that was never written cannot pass for the expected 0.
    uint64_t size = 99;
    EXPECT_TRUE(GetFileSize(fd, size));
    EXPECT_EQ(0u, size);
    ::close(fd);
    struct stat info {};
    ASSERT_EQ(0, ::stat(NativePath(file).Text(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777);

    // A missing parent folder is not created; the result is a negative descriptor, as it is for a
    // link.
    EXPECT_LT(OpenDataFork(JoinPath(folder, FNWideString(L"missing/x"))), 0);
    FNWideString link = JoinPath(folder, FNWideString(L"link.tmp"));
    ASSERT_EQ(0, ::symlink("/etc/passwd", NativePath(link).Text()));
    EXPECT_LT(OpenDataFork(link), 0);

    EXPECT_TRUE(DeleteItem(file));
    // Deleting what is not there counts as a failure here, whereas RemoveIfPresent below calls it
    // a success.
    EXPECT_FALSE(DeleteItem(file));
    // A folder goes too, and a link goes itself, not what it names.
    FNWideString sub = JoinPath(folder, FNWideString(L"sub"));
    ASSERT_EQ(0, ::mkdir(NativePath(sub).Text(), 0700));
    // The second link, "link.tmp2", names the folder, so deleting it shows whether the link or its
    // target goes.
    ASSERT_EQ(0, ::symlink(NativePath(sub).Text(), (NativePath(link).Text() + std::string("2")).c_str()));
    EXPECT_TRUE(DeleteItem(link + L"2"));
    EXPECT_TRUE(ItemExists(sub));
    EXPECT_TRUE(DeleteItem(sub));
    EXPECT_FALSE(ItemExists(sub));

    // Only what is there is removed; what cannot be removed is told.
    EXPECT_TRUE(RemoveIfPresent(file)) << "none there";
    ASSERT_GE(fd = OpenDataFork(file), 0);
    ::close(fd);
    EXPECT_TRUE(RemoveIfPresent(file));
    EXPECT_FALSE(ItemExists(file));
    ASSERT_EQ(0, ::mkdir(NativePath(sub).Text(), 0700));
    // The file inside keeps the folder from being removed, since removal does not go into folders.
    ASSERT_GE(fd = OpenDataFork(JoinPath(sub, FNWideString(L"in"))), 0);
    ::close(fd);
    EXPECT_FALSE(RemoveIfPresent(sub)) << "a folder with something in it";
    EXPECT_TRUE(ItemExists(sub));
}

TEST(FNFileUtils, TemporaryFolderIsPrivate) {
    orvel::test::TempFolder dir("ptpipstorage");
    FNWideString folder = JoinPath(FNWideString(dir.path().c_str()), FNWideString(L"Receiving"));
    // The folder does not exist yet, so setting it also has to create it, open to its owner alone.
    ASSERT_TRUE(SetTemporaryFolder(folder));
    EXPECT_TRUE(TemporaryFolder() == folder);
    struct stat info {};
    ASSERT_EQ(0, ::stat(NativePath(folder).Text(), &info));
    EXPECT_EQ(0700u, info.st_mode & 0777);

    FNWideString open = JoinPath(FNWideString(dir.path().c_str()), FNWideString(L"open"));
    ::mkdir(NativePath(open).Text(), 0755);
    // A folder that is already there is accepted, and its mode goes from 0755 to 0700.
    EXPECT_TRUE(SetTemporaryFolder(open));
    ASSERT_EQ(0, ::stat(NativePath(open).Text(), &info));
    EXPECT_EQ(0700u, info.st_mode & 0777);

    FNWideString link = JoinPath(FNWideString(dir.path().c_str()), FNWideString(L"link"));
    ASSERT_EQ(0, ::symlink(NativePath(folder).Text(), NativePath(link).Text()));
    // A link is refused even though it leads to a folder accepted above. The refusal also clears
    // the setting, so the folder set before it is no longer in use.
    EXPECT_FALSE(SetTemporaryFolder(link));
    EXPECT_TRUE(TemporaryFolder().IsEmpty());
}

}  // namespace

}  // namespace storage
