/*
 * Runs the path and file functions against real files in a temporary folder and compares the
 * returned codes with what is then on disk. Most tests are tables of cases worked through in
 * order, and in several of them a later row relies on what an earlier one left behind. Refusals
 * are checked as closely as successes: the existing file must keep its contents. The rename test
 * is repeated on several file systems through a parameterized fixture, since the way to rename
 * without replacing differs among them.
 */
#include "Kondra/PathStrings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "FileText.h"
#include "MountedImage.h"
#include "TempFolder.h"
#include "orvel/file_items.h"

using orvel::test::fileText;

namespace kondra {
namespace {

namespace fs = std::filesystem;

// googletest builds a new fixture for each test, so file names such as a.txt can be reused without
// one test seeing another's files.
class PathStrings : public ::testing::Test {
protected:
    std::string P(const std::string& name) const { return (m_folder / name).string(); }
    orvel::test::TempFolder m_folder{"kondra-paths"};
};

TEST_F(PathStrings, FreeNamesInTheFindersManner) {
    m_folder.file("a.txt");
    m_folder.file("b.txt");
    m_folder.file("b 1.txt");
    m_folder.folder("pkg.app");
    m_folder.file("README");
    // 250 + 4 bytes make 254 of the 255 allowed. Adding " 1" would give 256, so one letter of the
    // base has to go: 249 + 2 + 4 = 255.
    const std::string longBase(250, 'l');  // with ".txt", one byte short of the longest name
    m_folder.file(longBase + ".txt");
    // The same length with two-byte characters: the cut for the number ends right after one.
    std::string accented = "l";
    // One letter, 124 characters of two bytes and a final letter are again 250 bytes. Dropping the
    // final letter leaves 249, which ends on a whole character, so the accented text must come
    // through uncut.
    for (int i = 0; i < 124; ++i) accented += "\xC3\xA9";
    m_folder.file(accented + "l.txt");
    // A path that is free comes back unchanged. For a file the number goes before the extension
    // and counts past names in use, so b.txt becomes "b 2.txt"; for a folder it follows the whole
    // name, as in "pkg.app 1". The root has no free variant and gives no value.
    struct Case {
        std::string path;
        bool directory;
        std::optional<std::string> free;
    } const cases[] = {
        {P("a.txt"), false, P("a 1.txt")},
        {P("b.txt"), false, P("b 2.txt")},
        {P("new.txt"), false, P("new.txt")},
        {P("pkg.app"), true, P("pkg.app 1")},
        {P("README"), false, P("README 1")},
        {P(longBase + ".txt"), false, P(std::string(249, 'l') + " 1.txt")},
        {P(accented + "l.txt"), false, P(accented + " 1.txt")},
        {"/", true, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnusedFinderPathForDirectory(c.path, c.directory), c.free) << c.path;
    EXPECT_EQ(UnusedFinderFilePath(P("a.txt")), P("a 1.txt"));
}

TEST_F(PathStrings, CreatingFoldersAnswersWhatHappened) {
    m_folder.folder("there");
    // kDuplicateName covers two situations: the folder is already there, with or without a
    // trailing slash, and the parent is missing while parents are not to be made. The 300-byte
    // name is over the 255-byte limit and gives kParameterError.
    struct Case {
        std::string path;
        bool recursively;
        int result;
        bool exists;
    } const cases[] = {
        {P("missing/child"), false, kDuplicateName, false},
        {P("made"), false, kNoErr, true},
        {P("deep/er/est"), true, kNoErr, true},
        {P("there"), true, kDuplicateName, true},
        {P("there/"), false, kDuplicateName, true},
        {P("there/" + std::string(300, 'x')), false, kParameterError, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CreateDirectoryWithRecursively(c.path, c.recursively), c.result) << c.path;
        // With an error code the query answers false for the overlong name, where the plain
        // overload would throw.
        std::error_code ec;
        EXPECT_EQ(fs::is_directory(c.path, ec), c.exists) << c.path;
    }
    // The refused first row must not have created the parent on its way.
    EXPECT_FALSE(fs::exists(P("missing")));
}

TEST_F(PathStrings, CopyingAnswersFileSystemCodes) {
    m_folder.file("src.txt", "contents");
    m_folder.file("taken.txt", "old");
    m_folder.file("unreadable.txt", "x");
    // The refusals set up with permission bits need an ordinary user, because root is not held
    // back by them.
    fs::permissions(P("unreadable.txt"), fs::perms::owner_read, fs::perm_options::remove);
    m_folder.folder("shut");
    fs::permissions(P("shut"), fs::perms::owner_write, fs::perm_options::remove);
    // A missing source and a missing target folder share kFileNotFound, while an absent target is
    // kParameterError. The two rows for taken.txt differ only in autoname: without it the copy is
    // refused, with it the copy lands in "taken 1.txt".
    struct Case {
        std::string source;
        std::optional<std::string> target;
        bool autoname;
        int result;
        std::string landed;  // "" for none
    } const cases[] = {
        {P("src.txt"), std::nullopt, false, kParameterError, ""},
        {P("gone.txt"), P("x.txt"), false, kFileNotFound, ""},
        {P("src.txt"), P("nofolder/x.txt"), false, kFileNotFound, ""},
        {P("unreadable.txt"), P("y.txt"), false, kAccessDenied, ""},
        {P("src.txt"), P("shut/x.txt"), false, kAccessDenied, ""},
        {P("src.txt"), P("taken.txt"), false, kDuplicateName, ""},
        {P("src.txt"), P("taken.txt"), true, kNoErr, P("taken 1.txt")},
        {P("src.txt"), P("copy.txt"), false, kNoErr, P("copy.txt")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CopyFileTo(c.source, c.target, c.autoname), c.result) << c.source;
        if (!c.landed.empty()) {
            EXPECT_EQ(fileText(c.landed), "contents") << c.landed;
        }
    }
    // Neither the refused copy nor the renamed one may have touched the file that held the name.
    EXPECT_EQ(fileText(P("taken.txt")), "old");
    fs::permissions(P("shut"), fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(PathStrings, CreatingFilesAnswersFileSystemCodes) {
    m_folder.file("exists.txt", "old");
    EXPECT_EQ(CreateFileWithContents(P("nofolder/x.txt"), "x", false), kFileNotFound);
    // A bare name without a folder is a parameter error, unlike a path into a folder that does not
    // exist.
    EXPECT_EQ(CreateFileWithContents("x.txt", "x", false), kParameterError);
    // With automatic naming, a name in use is no error: the new text goes to "exists 1.txt" and
    // the old file stays as it was.
    EXPECT_EQ(CreateFileWithContents(P("exists.txt"), "new", true), kNoErr);
    EXPECT_EQ(fileText(P("exists 1.txt")), "new");
    EXPECT_EQ(fileText(P("exists.txt")), "old");
    // Absent contents are accepted and still create the file.
    EXPECT_EQ(CreateFileWithContents(P("empty.txt"), std::nullopt, false), kNoErr);
    EXPECT_TRUE(FileExists(P("empty.txt")));
}

TEST_F(PathStrings, LockedFlagAndRemoval) {
    m_folder.file("locked.txt", "x");
    m_folder.file("plain.txt", "x");
    m_folder.file("readonly.txt", "x");
    // Unlinking on Linux needs write permission on the folder, not on the file. The kAccessDenied
    // expected for this file, even with force, therefore comes from the function and not from the
    // system call.
    fs::permissions(P("readonly.txt"), fs::perms::owner_write, fs::perm_options::remove);
    m_folder.file("full/kept.txt", "kept");
    m_folder.folder("empty");
    EXPECT_FALSE(IsLockedByFinder(P("locked.txt")));
    EXPECT_TRUE(SetFinderLock(P("plain.txt"), false));  // clearing an unlocked item changes nothing
    ASSERT_TRUE(SetFinderLock(P("locked.txt"), true));
    EXPECT_TRUE(IsLockedByFinder(P("locked.txt")));
    EXPECT_FALSE(IsDeletable(P("locked.txt")));
    // The rows for locked.txt depend on their order: without force the item is refused and must
    // remain, so that the forced row can then remove it despite the lock. In the first row "gone"
    // is true because the file never existed.
    struct Case {
        std::string path;
        bool forcefully;
        int result;
        bool gone;
    } const cases[] = {
        {P("nothing.txt"), true, kParameterError, true},
        {P("readonly.txt"), true, kAccessDenied, false},
        {P("locked.txt"), false, kParameterError, false},
        {P("locked.txt"), true, kNoErr, true},
        {P("plain.txt"), false, kNoErr, true},
        // One item: a folder that holds anything stays whole.
        {P("full"), true, kParameterError, false},
        {P("empty"), false, kNoErr, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemoveFileForcefully(c.path, c.forcefully), c.result) << c.path;
        EXPECT_EQ(!fs::exists(c.path), c.gone) << c.path;
    }
    EXPECT_FALSE(SetFinderLock(P("nothing.txt"), true));
    // The forced removal of a folder that is not empty must fail before anything inside it is
    // deleted.
    EXPECT_EQ(orvel::test::fileText(m_folder / "full/kept.txt"), "kept");
}

TEST_F(PathStrings, RenamingStaysInTheFolder) {
    m_folder.file("a.txt", "a");
    m_folder.file("b.txt", "b");
    // The new name must be a plain name: absent, empty or containing a path step, it is a
    // parameter error. A missing source gives that code too, not kFileNotFound. a.txt has to
    // survive all these refusals for the last rename to succeed.
    EXPECT_EQ(RenameFileTo(P("a.txt"), std::nullopt), kParameterError);
    EXPECT_EQ(RenameFileTo(P("a.txt"), ""), kParameterError);
    EXPECT_EQ(RenameFileTo(P("a.txt"), "../escape.txt"), kParameterError);
    EXPECT_EQ(RenameFileTo(P("gone.txt"), "c.txt"), kParameterError);
    EXPECT_EQ(RenameFileTo(P("a.txt"), "b.txt"), kDuplicateName);
    EXPECT_EQ(RenameFileTo(P("a.txt"), "c.txt"), kNoErr);
    EXPECT_EQ(fileText(P("c.txt")), "a");
    EXPECT_EQ(fileText(P("b.txt")), "b");
}

// A person's item on a card's FAT or exFAT, which know neither a rename that never replaces nor a
// hard link, is renamed there too.
class PathStringsOn : public orvel::test::OnEachDisk {};

// The name in use is tried first and must leave both files in place; the free name then works on
// the same source.
TEST_P(PathStringsOn, RenamingNeverReplacesOnEveryFileSystem) {
    const fs::path& folder = Folder();
    std::ofstream(folder / "a.txt") << "a";
    std::ofstream(folder / "b.txt") << "b";
    EXPECT_EQ(RenameFileTo((folder / "a.txt").string(), "b.txt"), kDuplicateName);
    EXPECT_EQ(RenameFileTo((folder / "a.txt").string(), "c.txt"), kNoErr);
    EXPECT_EQ(fileText(folder / "c.txt"), "a");
    EXPECT_EQ(fileText(folder / "b.txt"), "b");
    // Only b.txt and c.txt may remain. A helper entry left behind by the rename would make the
    // count 3.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2) << "no claim left";
}

INSTANTIATE_TEST_SUITE_P(Disks, PathStringsOn, orvel::test::kEachDisk, orvel::test::diskName);

TEST_F(PathStrings, SmallAnswers) {
    m_folder.file("f.sh", "12345");
    // Replacing the mode leaves read, write and execute for the owner alone, which as bits is 4 +
    // 2 + 1 = 7, the value expected below.
    fs::permissions(P("f.sh"), fs::perms::owner_all, fs::perm_options::replace);
    std::uint8_t privileges = 0;
    EXPECT_TRUE(UserPrivileges(P("f.sh"), &privileges));
    EXPECT_EQ(privileges, 7);
    // A null result pointer is answered with false.
    EXPECT_FALSE(UserPrivileges(P("f.sh"), nullptr));
    EXPECT_TRUE(CanUserAccessToExecute(P("f.sh")));
    EXPECT_TRUE(FileExists(P("f.sh")));
    EXPECT_FALSE(DirectoryExists(P("f.sh")));
    EXPECT_TRUE(DirectoryExists(m_folder.path().string()));
    EXPECT_EQ(FileLogicalSize(P("f.sh")), 5u);
    // A missing item has size 0 and is not reported as an error.
    EXPECT_EQ(DataLogicalSize(P("gone")), 0u);
    EXPECT_EQ(ConvertColonToSlash("a:b:c"), "a/b/c");
    EXPECT_EQ(ConvertSlashToColon("a/b/c"), "a:b:c");
    // The leading slash produces no separator in front, so /tmp/... starts with "tmp:". The check
    // holds only while the temporary folder lies under /tmp.
    EXPECT_EQ(DisplayPathWithSeparator(P("f.sh"), "").value().substr(0, 4), "tmp:");
    std::uint64_t total = 0, free = 0;
    EXPECT_TRUE(VolumeTotalSpaceFreeSpace(m_folder.path().string(), &total, &free));
    EXPECT_GT(total, 0u);
    EXPECT_LE(free, total);
    EXPECT_EQ(VolumeTotalSpace(P("gone/x")), 0u);
    const auto pictures = HomePicturesDirectory();  // under the tests' root
    ASSERT_TRUE(pictures);
    EXPECT_TRUE(fs::is_directory(*pictures));
}

// The resource fork is the base's (an extended attribute of the item), so the sizes count it.
TEST_F(PathStrings, SizesCountTheResourceFork) {
    m_folder.file("doc", "12345");
    // The fork is stored beside the 5 data bytes, so the file size of doc is 5 + 3 = 8. The
    // temporary folder's file system must support extended attributes, or the test stops here.
    ASSERT_TRUE(orvel::writeResourceFork(P("doc"), std::vector<std::uint8_t>{1, 2, 3}));
    // The sizes follow the link: it reports the 3 and 8 of doc, not the length of its own target
    // path.
    fs::create_symlink(P("doc"), P("link"));
    m_folder.file("plain", "12");
    struct Case {
        const char* name;
        std::uint64_t resource, file;
    } const cases[] = {{"doc", 3, 8}, {"link", 3, 8}, {"plain", 0, 2}, {"gone", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResourceLogicalSize(P(c.name)), c.resource);
        // The fork's physical size is its plain byte count, not rounded up to disk blocks.
        EXPECT_EQ(ResourcePhysicalSize(P(c.name)), c.resource);
        EXPECT_EQ(FileLogicalSize(P(c.name)), c.file);
        // The data part may take whole blocks while the fork adds its exact bytes: if the 5 bytes
        // of doc occupy 4096 on disk, the sum is 4099. For the missing item both sides are 0.
        EXPECT_EQ(FilePhysicalSize(P(c.name)), DataPhysicalSize(P(c.name)) + c.resource);
    }
}

}  // namespace
}  // namespace kondra
