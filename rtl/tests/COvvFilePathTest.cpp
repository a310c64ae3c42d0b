/*
 * Checks the ways a path gets in (text, an FSRef, a PeltaFile record) and out again (text,
 * reference, spec, parent, record). The tests look at the text held after a call as well as at its
 * result, because a failure may keep, clear or leave alone what was stored. The table tests
 * therefore give the receiving object a known text first, which tells an untouched object from an
 * emptied one.
 */
#include <OvbKestonRTL/COvvFilePath.h>
#include <OvbKestonRTL/OvvResultCodes.h>

#include <Pelta/PeltaFile.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using ovvtest::PathOf;
using ovvtest::TempFolder;
using ovvtest::Utf8;

// Gives the stored text alone; the result of GetFullPath is not checked, and an empty path reads
// as "".
std::string FullPath(const COvvFilePath& path) {
    COvvStringData text;
    path.GetFullPath(&text);
    return text.GetPtrUtf8();
}

TEST(COvvFilePath, MissingItemKeepsItsText) {
    TempFolder folder;
    const COvvStringData missing = Utf8(folder / "nowhere");
    COvvFilePath path;
    // Text is kept although the item is missing, whereas a failed start from an FSRef or a
    // PeltaFile leaves the path empty.
    EXPECT_EQ(path.Initialize(&missing), kOvvCannotExamine);
    EXPECT_EQ(FullPath(path), folder / "nowhere");
    // IsEmpty speaks of the item, not of the text, which is still held here.
    EXPECT_TRUE(path.IsEmpty());
    FSRef ref;
    EXPECT_EQ(path.GetFSRef(&ref), kOvvNotFound);
    FSSpec spec;
    EXPECT_EQ(path.GetFSSpec(&spec), kOvvCannotExamine);
}

TEST(COvvFilePath, ExistingItemAndItsReference) {
    TempFolder folder;
    const std::string file = folder.MakeFile("photo.jpg", "data");
    COvvFilePath path = PathOf(file);
    EXPECT_FALSE(path.IsEmpty());
    FSRef ref;
    ASSERT_EQ(path.GetFSRef(&ref), kOvvSuccess);
    COvvFilePath fromRef(&ref);
    EXPECT_EQ(FullPath(fromRef), file);

    FSSpec spec;
    ASSERT_EQ(path.GetFSSpec(&spec), kOvvSuccess);
    // A Pascal string: byte 0 holds the length, here 9, and the characters start at byte 1.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]), "photo.jpg");
    struct stat folderStatus {};
    ASSERT_EQ(stat(folder.Path().c_str(), &folderStatus), 0);
    const std::int32_t parentID = spec.parID;  // a packed field
    // The parent is named by its inode number cut to 32 bits, so the expected value is cut the
    // same way.
    EXPECT_EQ(parentID, static_cast<std::int32_t>(folderStatus.st_ino));

    // A reference whose item has gone gives an empty path.
    std::filesystem::remove(file);
    COvvFilePath stale;
    EXPECT_EQ(stale.Initialize(&ref), kOvvCannotExamine);
    EXPECT_EQ(FullPath(stale), "");
}

TEST(COvvFilePath, PeltaFileGivesTheFileSystemsOwnPath) {
    TempFolder folder;
    const std::string target = folder.MakeFile("real.tif");
    std::filesystem::create_symlink(target, folder / "link.tif");
    folder.MakeFolder("sub");

    // relative() resolves `sub/..` itself, so this row tests a path taken from the working
    // directory, not dot-dot inside the folder.
    const std::string relative = std::filesystem::relative(folder / "sub/../real.tif").string();
    const struct {
        const char* name;
        std::string text;
        unsigned int result;
        std::string stored;
    } cases[] = {
        {"through a link", folder / "link.tif", kOvvSuccess, target},
        {"with dot-dot", folder / "sub/../real.tif", kOvvSuccess, target},
        {"relative", relative, kOvvSuccess, target},
        {"missing", folder / "none.tif", kOvvCannotExamine, ""},
        {"empty", "", kOvvCannotExamine, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PeltaFile record;
        record = c.text.c_str();
        COvvFilePath path = PathOf("/");
        EXPECT_EQ(path.Initialize(record), c.result);
        EXPECT_EQ(FullPath(path), c.stored);
    }

    PeltaFile unterminated;
    // Fills the whole record and leaves no terminating zero; such a record is refused.
    std::memset(static_cast<char*>(unterminated), 'a', PeltaFile::kSize);
    COvvFilePath path;
    EXPECT_EQ(path.Initialize(unterminated), kOvvCannotExamine);
}

TEST(COvvFilePath, GetPeltaPath) {
    // One slash and 1022 letters make 1023 bytes, the longest text accepted. One byte more is
    // refused, and the record is then emptied, not filled with a shortened path.
    const std::string longest = "/" + std::string(1022, 'a');
    const struct {
        const char* name;
        std::string text;
        unsigned int result;
        std::string stored;
    } cases[] = {
        {"1023 bytes", longest, kOvvSuccess, longest},
        {"1024 bytes", longest + "b", kOvvInvalid, ""},
        {"far too long", std::string(5000, 'c'), kOvvInvalid, ""},
        {"empty", "", kOvvSuccess, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PeltaFile record;
        record = "/before";
        EXPECT_EQ(PathOf(c.text).GetPeltaPath(&record), c.result);
        EXPECT_EQ(std::string(static_cast<const char*>(record)), c.stored);
    }
    EXPECT_EQ(PathOf("/x").GetPeltaPath(nullptr), kOvvInvalid);
}

TEST(COvvFilePath, GetParent) {
    TempFolder folder;
    folder.MakeFolder("a/b");
    // kOvvCannotExamine has two outcomes. For x/y the parent's text is worked out and stored
    // although no such folder exists; for "/" and a bare name there is no parent to give, and the
    // receiver keeps its text.
    const struct {
        const char* name;
        std::string text;
        unsigned int result;
        std::string parent;  // what the parent holds afterwards
    } cases[] = {
        {"directly under the root", "/tmp", kOvvSuccess, "/"},
        {"two slashes", "//", kOvvSuccess, "/"},
        {"trailing slash", folder / "a/b/", kOvvSuccess, folder / "a"},
        {"missing item, existing parent", folder / "a/none", kOvvSuccess, folder / "a"},
        {"parent does not exist", folder / "x/y", kOvvCannotExamine, folder / "x"},
        {"root", "/", kOvvCannotExamine, "/unchanged"},
        {"empty", "", kOvvPathEmpty, "/unchanged"},
        {"bare name", "name", kOvvCannotExamine, "/unchanged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        COvvFilePath parent = PathOf("/unchanged");
        EXPECT_EQ(PathOf(c.text).GetParent(&parent), c.result);
        EXPECT_EQ(FullPath(parent), c.parent);
    }
}

TEST(COvvFilePath, CopiesShareUntilReinitialised) {
    COvvFilePath first = PathOf("/first");
    COvvFilePath copy(first);
    // Replacing the copy's path must leave `first` as it was.
    copy = PathOf("/second");
    EXPECT_EQ(FullPath(first), "/first");
    EXPECT_EQ(FullPath(copy), "/second");
    copy.Free();
    EXPECT_EQ(FullPath(copy), "");
    // Self-assignment by way of a reference: the text must survive being source and destination at
    // once.
    COvvFilePath& alias = first;
    first = alias;
    EXPECT_EQ(FullPath(first), "/first");
}

}  // namespace
