/*
 * Exercises path handling on real file trees: walking, measuring, copying, removing, creating
 * folders, reading catalog information, resolving aliases and finding the private temporary
 * folder. The tree fixture puts links and, where permitted, a bind mount inside one folder, with
 * their targets in another, so a test can see whether an operation reached beyond the tree.
 * Without the right to mount, the fixture goes on and the expectations adapt to its flag. Several
 * tests also depend on whether they run as root, because permissions do not hold root back.
 * Operations that cannot finish are expected to report failure and not a partial result.
 */
#include "Borrin/XStringPath.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <orvel/paths.h>

#include <orvel/file_items.h>

#include "Borrin/FoundationExtensions.h"
#include "Borrin/XObject.h"
#include "DeepTree.h"
#include "FileText.h"
#include "FileTree.h"
#include "TempFolder.h"

namespace borrin {
namespace {

namespace fs = std::filesystem;
using namespace XStringPath;

// A tree with links to a victim file and folder outside it, a link loop and (as root) a bind mount
// of a third outside folder.
class PathTreeTest : public testing::Test {
protected:
    void SetUp() override {
        victimFile = outside.file("victim.txt", "victim");
        victimFolder = outside.folder("victim-folder");
        outside.file("victim-folder/inner.txt", "inner");
        mounted = outside.folder("mounted");
        outside.file("mounted/kept.txt", "kept");
        tree.file("a/one.txt", "1");
        tree.file("a/b/two.txt", "22");
        fs::create_symlink(victimFile, tree / "a/file-link");
        fs::create_symlink(victimFolder, tree / "a/folder-link");
        // The link leads back to the folder above it, so a walk that followed links would go round
        // without end.
        fs::create_symlink(tree / "a", tree / "a/b/loop");
        tree.folder("m");
        // Mounting needs privileges. A failure is no error here: the flag stays false, and the
        // tests take it into account.
        if (mount(mounted.c_str(), (tree / "m").c_str(), nullptr, MS_BIND, nullptr) == 0) mountedHere = true;
    }
    void TearDown() override {
        // Runs before the folder members are destroyed, so the outside folder is no longer
        // reachable through the tree when the tree is cleaned away.
        if (mountedHere) umount2((tree / "m").c_str(), MNT_DETACH);
    }

    orvel::test::TempFolder outside{"borrin-outside"};
    orvel::test::TempFolder tree{"borrin-tree"};
    fs::path victimFile, victimFolder, mounted;
    bool mountedHere = false;
};

TEST_F(PathTreeTest, WalksListLinksWithoutEnteringThem) {
    std::vector<std::string> seen;
    const std::string root = tree.path().string();
    XFileManager::enumerateSubpathsAtPath(
        &root,
        [](const std::string&, const std::string& relative, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back(relative);
            return true;
        },
        &seen);
    // Entries come sorted by name, and a folder comes directly before its contents. The loop and
    // the folder link appear as entries with nothing beneath them.
    std::vector<std::string> expected{"a",           "a/b",           "a/b/loop",  "a/b/two.txt",
                                      "a/file-link", "a/folder-link", "a/one.txt", "m"};
    if (mountedHere) expected.push_back("m/kept.txt");
    EXPECT_EQ(seen, expected);
    // The two files hold 1 and 2 bytes. With the mount in place, kept.txt adds 4 more and the sum
    // is 7, so sizes do include mounted folders.
    EXPECT_EQ(logicalSize(tree.path().string()), 3u + (mountedHere ? 4u : 0u)) << "links count as nothing";
    EXPECT_EQ(logicalSize((tree / "a/one.txt").string()), 1u);
    // A missing item counts as 0, which differs from a walk cut short, where the next test expects
    // no value at all.
    EXPECT_EQ(logicalSizeNumber((tree / "missing").string()), orvel::Value(0u));
}

// A folder given through a link is walked; a walk cut short (a tree deeper than 512 levels, a
// folder that cannot be read) is a failure, never a part taken for the whole.
TEST_F(PathTreeTest, WalksStartAtTheGivenFolderAndFailWhenCutShort) {
    const std::string throughLink = (outside / "tree-link").string();
    fs::create_directory_symlink(tree.path() / "a", throughLink);
    EXPECT_EQ(logicalSize(throughLink), 3u);
    // The paths are relative to the folder behind the link. Folder b is not listed itself, while
    // links count as files, even those to folders.
    EXPECT_EQ(subfilepaths(throughLink),
              (std::vector<std::string>{"b/loop", "b/two.txt", "file-link", "folder-link", "one.txt"}));
    int count = 0;
    const auto counting = [](const std::string&, const std::string&, void* user) {
        ++*static_cast<int*>(user);
        return true;
    };
    EXPECT_TRUE(XFileManager::enumerateSubpathsAtPath(&throughLink, counting, &count));
    // These are the five paths above and the folder b, which the enumeration reports although
    // subfilepaths leaves it out.
    EXPECT_EQ(count, 6);

    orvel::test::TempFolder deep{"borrin-deep"};
    // The tree has 520 levels, 8 more than the walk accepts, so each of the calls below must fail.
    ASSERT_TRUE(MakeDeepTree(deep.path(), 520));
    const std::string deepRoot = deep.path().string();
    EXPECT_FALSE(XFileManager::enumerateSubpathsAtPath(&deepRoot, counting, &count));
    EXPECT_EQ(subfilepaths(deepRoot), std::nullopt);
    EXPECT_EQ(logicalSize(deepRoot), std::nullopt);
    EXPECT_EQ(logicalSizeNumber(deepRoot), std::nullopt);
    const std::string missing = (deep / "missing").string();
    EXPECT_FALSE(XFileManager::enumerateSubpathsAtPath(&missing, counting, &count));

    if (geteuid() == 0) return;  // root reads every folder
    tree.folder("closed");
    chmod((tree / "closed").c_str(), 0);
    const std::string root = tree.path().string();
    EXPECT_FALSE(XFileManager::enumerateSubpathsAtPath(&root, counting, &count));
    EXPECT_EQ(logicalSize(root), std::nullopt);
    // Gives the permissions back so that the folder can be opened and removed when the fixture is
    // destroyed.
    chmod((tree / "closed").c_str(), 0700);
}

TEST_F(PathTreeTest, TheWalkStopsAtTheFirstFalse) {
    int calls = 0;
    const std::string root = tree.path().string();
    XFileManager::enumerateSubpathsAtPath(
        &root,
        [](const std::string&, const std::string&, void* user) {
            ++*static_cast<int*>(user);
            return false;
        },
        &calls);
    // The callback refuses the first entry, so none of the others in the tree may reach it.
    EXPECT_EQ(calls, 1);
    XFileManager::enumerateSubpathsAtPath(
        nullptr, [](const std::string&, const std::string&, void*) { return true; }, &calls);
    EXPECT_EQ(calls, 1);
}

TEST_F(PathTreeTest, RemoveLeavesTheVictimsAndTheMountWhole) {
    // The call reports success only if everything could be removed. It takes a std::string, so it
    // means the function of XStringPath and not the C library's, which takes a character pointer.
    EXPECT_EQ(remove(tree.path().string()), !mountedHere) << "a mount inside makes the removal fail";
    EXPECT_EQ(orvel::test::fileText(victimFile), "victim");
    EXPECT_EQ(orvel::test::fileText(victimFolder / "inner.txt"), "inner");
    if (!mountedHere) {
        GTEST_SKIP() << "no bind mount without root: the mount half of this test did not run";
    }
    EXPECT_EQ(orvel::test::fileText(mounted / "kept.txt"), "kept");
    // The file is still visible through the tree, so the mount was neither emptied nor detached.
    EXPECT_EQ(orvel::test::fileText(tree / "m/kept.txt"), "kept");
    EXPECT_FALSE(fs::exists(tree / "a")) << "everything on the tree's own mount is gone";
    EXPECT_TRUE(fs::exists(tree / "m"));
}

TEST_F(PathTreeTest, AFailedCopyLeavesTheOldDestination) {
    const std::string destination = (outside / "copy").string();
    outside.file("copy/old.txt", "old");
    const std::string source = tree.path().string();
    // The callback is asked about each relative path, and its refusal of one file makes the whole
    // copy fail.
    EXPECT_FALSE(CopyIntoPlace(source, destination,
                               [](const std::string& relative) { return relative != "a/one.txt"; }));
    EXPECT_EQ(orvel::test::fileText(outside / "copy/old.txt"), "old");
    // A partial copy would lie beside the destination under a name containing .copy-, so the
    // destination's parent folder is searched.
    for (const auto& entry : fs::directory_iterator(outside.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".copy-"), std::string::npos)
            << "no partial copy is left";
    }
    // A whole copy replaces it; its links stay links.
    if (mountedHere) umount2((tree / "m").c_str(), MNT_DETACH);
    // The mount is already detached, so TearDown must not try to do it again.
    mountedHere = false;
    // The destination comes first and the source second, as a pointer. Swapping them would
    // overwrite the source tree.
    ASSERT_TRUE(createCopyOf(destination, &source));
    // The destination is replaced and not merged: a file that only the old folder had is gone
    // afterwards.
    EXPECT_FALSE(fs::exists(outside / "copy/old.txt"));
    EXPECT_EQ(orvel::test::fileText(outside / "copy/a/b/two.txt"), "22");
    EXPECT_TRUE(fs::is_symlink(outside / "copy/a/folder-link"));
}

TEST(XStringPathCopies, ACopyReplacesAFileAndMakesItsFolders) {
    orvel::test::TempFolder folder{"borrin-copy"};
    const std::string source = folder.file("source.txt", "new").string();
    // Neither x nor x/y exists yet, so the copy has to create both before it can place the file.
    const std::string target = (folder / "x/y/target.txt").string();
    ASSERT_TRUE(createCopyOf(target, &source));
    EXPECT_EQ(orvel::test::fileText(target), "new");
    folder.file("source.txt", "newer");
    ASSERT_TRUE(createCopyOf(target, &source));
    EXPECT_EQ(orvel::test::fileText(target), "newer");
    const std::string missing = (folder / "missing").string();
    EXPECT_FALSE(createCopyOf(target, &missing));
    EXPECT_FALSE(createCopyOf(target, nullptr));
}

TEST(XStringPathFolders, CreateDirectoriesStepByStep) {
    orvel::test::TempFolder folder{"borrin-folders"};
    const std::string deep = (folder / "a/b/c").string();
    EXPECT_TRUE(createDirectories(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(createDirectories(deep)) << "again: nothing to do";
    // An empty path has no steps to create, and this counts as success.
    EXPECT_TRUE(createDirectories(""));
    const std::string file = folder.file("plain", "p").string();
    // A file already at the path makes the call fail, and its contents stay as they were.
    EXPECT_FALSE(createDirectory(file));
    EXPECT_EQ(orvel::test::fileText(file), "p");
    // Here a step in the middle of the path is a file, so nothing can be created below it.
    EXPECT_FALSE(createDirectories(file + "/below"));
    EXPECT_FALSE(createDirectory((folder / "no/such").string())) << "one level only";
    EXPECT_TRUE(createDirectory((folder / "one").string()));
    const std::string empty = (folder / "empty").string();
    EXPECT_TRUE(createEmptyFile(empty));
    EXPECT_EQ(fs::file_size(empty), 0u);
}

TEST(XStringPathKinds, TildesAndReferences) {
    // The tilde stands for the home folder in this call, whereas getFSRef below takes it as a
    // literal name and finds nothing.
    EXPECT_TRUE(exists("~"));
    FSRef reference;
    EXPECT_FALSE(getFSRef("~", &reference)) << "not expanded";
    EXPECT_TRUE(getFSRef("/", &reference));
    EXPECT_EQ(stringWithFSRef(&reference), "/");
    EXPECT_FALSE(getFSRef("/", nullptr));
    EXPECT_TRUE(existsDirectory("/"));
    EXPECT_FALSE(existsDirectory("/proc/self/status"));
}

TEST(XStringPathKinds, CatalogInformationIsReadAndWrittenOnTheItemItself) {
    orvel::test::TempFolder folder{"borrin-catalog"};
    const std::string file = folder.file("doc", "12345").string();
    ASSERT_TRUE(orvel::writeResourceFork(file, std::vector<std::uint8_t>{1, 2}));
    FSCatalogInfo info;
    // The mask selects which fields are filled in, so only the sizes, the owner and the
    // permissions may be relied on after this call.
    ASSERT_TRUE(
        getFSCatalogInfo(file, &info, kFSCatInfoDataSizes | kFSCatInfoRsrcSizes | kFSCatInfoPermissions));
    EXPECT_EQ(info.dataLogicalSize, 5u);
    EXPECT_EQ(info.rsrcLogicalSize, 2u);
    EXPECT_EQ(info.userID, geteuid());
    // The data holds 5 bytes and the resource fork 2, and the logical size is their sum.
    EXPECT_EQ(logicalSize(file), 7u) << "data and resource fork";
    info.mode = 0600;
    std::memcpy(info.finderInfo, "TEXTttxt", 8);
    // The mask limits the writing in the same way: the sizes still held in the structure from the
    // earlier read are not applied.
    ASSERT_TRUE(setFSCatalogInfo(file, &info, kFSCatInfoPermissions | kFSCatInfoFinderInfo));
    FSCatalogInfo back;
    ASSERT_TRUE(
        getFSCatalogInfo(file, &back, kFSCatInfoPermissions | kFSCatInfoFinderInfo | kFSCatInfoNodeFlags));
    // The mode also carries the file type, so it is masked down to the permission bits before the
    // comparison.
    EXPECT_EQ(back.mode & 07777, 0600u);
    EXPECT_EQ(std::memcmp(back.finderInfo, "TEXTttxt", 8), 0);
    EXPECT_EQ(back.nodeFlags, 0);
    fs::create_symlink(file, folder / "link");
    // A link is refused, so the permissions of the file it points to are not changed through it.
    EXPECT_FALSE(setFSCatalogInfo((folder / "link").string(), &info, kFSCatInfoPermissions));
    EXPECT_FALSE(getFSCatalogInfo((folder / "missing").string(), &back, kFSCatInfoPermissions));
    EXPECT_FALSE(getFSCatalogInfo(file, nullptr, 0));
}

// In a sticky folder another user's file cannot be unlinked, though the folder is writable.
TEST(XStringPathKinds, AStickyFoldersOtherUsersFileIsNotDeletable) {
    if (geteuid() != 0) GTEST_SKIP() << "a file of another user needs root to make";
    orvel::test::TempFolder folder{"borrin-sticky"};
    // The child process runs under another user id and must be able to pass through this folder to
    // reach the shared one.
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    const auto shared = folder / "shared";
    // The mode given to mkdir is reduced by the umask, so the folder starts with none and chmod
    // sets the exact bits, including the sticky one.
    ASSERT_EQ(mkdir(shared.c_str(), 0), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const auto roots = folder.file("shared/roots", "r");
    const auto theirs = folder.file("shared/theirs", "t");
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    // Only the child gives up root. The parent keeps it for the last expectation and for cleaning
    // up files of both owners.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group has to change first, because after setuid the process no longer has the right
        // to change it. Exit code 10 lies outside the range 0 to 7 of the results below.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
        const bool rootsDeletable = XStringPath::isDeletableFile(roots.string());
        const bool theirsDeletable = XStringPath::isDeletableFile(theirs.string());
        // Confirms the prediction against the system itself. EPERM is the refusal that the sticky
        // bit causes, while a folder without write permission would give EACCES.
        const bool unlinkRefused = unlink(roots.c_str()) != 0 && errno == EPERM;
        // Each wrong answer sets one bit, so 0 means that all three were right and 6 means that
        // their own file was called undeletable and the unlink succeeded. _exit skips the
        // destructors, so the child does not remove the folders the parent still uses.
        _exit((rootsDeletable ? 1 : 0) | (theirsDeletable ? 0 : 2) | (unlinkRefused ? 0 : 4));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: root's file called deletable, 2: their own not, 4: unlink took it";
    EXPECT_TRUE(XStringPath::isDeletableFile(theirs.string())) << "root may unlink anything there";
}

TEST(XStringPathKinds, NamesThatAreNotUtf8StayBytes) {
    orvel::test::TempFolder folder{"borrin-bytes"};
    // The byte e9 followed by a slash or the end of the name is not valid UTF-8. It must survive
    // listing, copying and removal unchanged, without being replaced or rejected.
    const std::string odd = (folder / "caf\xe9").string();
    folder.file("caf\xe9/in\xff", "x");
    EXPECT_TRUE(existsDirectory(odd));
    EXPECT_EQ(subfilepaths(folder.path().string()), std::vector<std::string>{"caf\xe9/in\xff"});
    EXPECT_TRUE(createCopyOf(odd + "-copy", &odd));
    EXPECT_EQ(orvel::test::fileText(odd + "-copy/in\xff"), "x");
    EXPECT_TRUE(remove(odd));
    EXPECT_FALSE(exists(odd));
    folder.file("B.app/Contents/Info.plist",
                "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                "<string>com.orvel.b</string></dict></plist>");
    EXPECT_EQ(bundleIdentifier((folder / "B.app").string()), "com.orvel.b");
    EXPECT_FALSE(bundleIdentifier((folder / "missing.app").string()));
}

TEST(XStringPathArithmetic, ComponentsAndComparisons) {
    struct Case {
        const char* path;
        std::uint32_t count;
    };
    // Empty parts between or after slashes are not counted, so usr//bin/ has 2 components, and the
    // root has none.
    for (const Case& c : {Case{"/", 0}, Case{"/usr/bin", 2}, Case{"usr//bin/", 2}, Case{"", 0}}) {
        EXPECT_EQ(pathComponentsCount(c.path), c.count) << c.path;
    }
    const std::string ab = "/a/b", z = "/z", y = "/y";
    // The number of components decides before the names do: 1 against 2 puts /z first, although z
    // sorts after a. Only with equal counts, as for /z and /y, do the names decide.
    EXPECT_EQ(compareAsPath("/z", &ab), NSOrderedAscending) << "fewer components first";
    EXPECT_EQ(compareAsPath("/a/b", &z), NSOrderedDescending);
    EXPECT_EQ(compareAsPath("/z", &y), NSOrderedDescending);
    // Without a second path there is no order, so the result is a value apart from the three
    // orderings.
    EXPECT_EQ(compareAsPath("/z", nullptr), NSNotFound);
    std::string path = "/usr/";
    const std::string bin = "bin", empty;
    // The path already ends in a slash, and no second one is added. The empty and the null
    // component that follow leave it unchanged.
    appendPathComponent(path, &bin);
    appendPathComponent(path, &empty);
    appendPathComponent(path, nullptr);
    EXPECT_EQ(path, "/usr/bin");
    // The leading slash is dropped and the two separators trade places: slashes become colons, and
    // a colon within a name becomes a slash.
    EXPECT_EQ(HFSPath("/usr/a:b"), "usr:a/b");
    EXPECT_EQ(displayName("/usr/bin/"), "bin");
}

TEST(XStringPathPackages, SubfilepathsListFilesAndPackagesButNothingInside) {
    orvel::test::TempFolder folder{"borrin-sub"};
    folder.file("X.app/Contents/Info.plist", "<plist><dict/></plist>");
    folder.file("X.app/Contents/MacOS/X", "x");
    folder.file("f", "f");
    folder.file(".hidden", "h");
    folder.file("d/g", "g");
    fs::create_symlink(folder / "d", folder / "link");
    // The package appears as a single entry, the hidden file is left out, and the plain folder d
    // shows only through the file in it. The link is listed but not entered.
    EXPECT_EQ(subfilepaths(folder.path().string()), (std::vector<std::string>{"X.app", "d/g", "f", "link"}));
}

TEST(XStringPathAliases, StoredPathsResolveThroughTheirAlias) {
    orvel::test::TempFolder folder{"borrin-alias"};
    const std::string file = folder.file("target", "t").string();
    const auto dictionary = storeableDictionary(file);
    ASSERT_TRUE(dictionary);
    // While the stored path and the alias agree, the flag makes no difference.
    for (const bool aliasFirst : {false, true})
        EXPECT_EQ(stringWithStoreableDictionary(&*dictionary, aliasFirst), file);
    // A stored path that is gone, with an alias that still resolves.
    auto moved = *dictionary;
    // Only the path is spoiled here, so the alias has to supply the answer even when the path is
    // tried first.
    moved.insert_or_assign("Path", orvel::Value((folder / "gone").string()));
    for (const bool aliasFirst : {false, true})
        EXPECT_EQ(stringWithStoreableDictionary(&moved, aliasFirst), file);
    // Now the alias is unreadable too and the path still leads nowhere, so there is nothing left
    // to resolve.
    moved.insert_or_assign("Alias", orvel::Value(orvel::Data{1, 2}));
    EXPECT_FALSE(stringWithStoreableDictionary(&moved, true));
    EXPECT_FALSE(stringWithStoreableDictionary(nullptr, true));
    EXPECT_FALSE(storeableDictionary((folder / "missing").string()));
    EXPECT_EQ(stringByResolveAliasFile(file), file);
    const auto data = aliasData(file);
    ASSERT_TRUE(data);
    EXPECT_EQ(stringWithAliasData(&*data), file);
}

// With another file put at the stored path and the stored one kept elsewhere, the flag chooses
// between the two.
TEST(XStringPathAliases, TheAliasFirstFlagChoosesTheItemOrTheItemAtItsPath) {
    // Resolves links in the temporary folder's own path, so that the string comparisons below do
    // not depend on where that folder lies.
    orvel::test::TempFolder folder{"borrin-alias"};
    const std::string file = fs::canonical(folder.file("target", "t")).string();
    const auto dictionary = storeableDictionary(file);
    ASSERT_TRUE(dictionary);
    const std::string kept = (fs::path(file).parent_path() / "kept").string();
    // Renaming moves the same item to a new name, which is how the alias can still find it. The
    // new file then takes over the old path.
    fs::rename(file, kept);
    folder.file("target", "newcomer");
    EXPECT_EQ(stringWithStoreableDictionary(&*dictionary, true), kept);
    EXPECT_EQ(stringWithStoreableDictionary(&*dictionary, false), file);
}

TEST(XStringPathTemporary, TheApplicationFolderIsPrivateAndNeverALink) {
    orvel::test::TempFolder root{"borrin-root"};
    // Redirects the library's folders into a temporary one for the whole process, so the reset at
    // the end is needed to keep later tests unaffected.
    orvel::paths::setRoot(root.path());
    const auto folder = stringWithApplicationTemporary();
    ASSERT_TRUE(folder);
    struct stat status {};
    // lstat does not follow links, so the check would fail if the path were a link to a folder.
    ASSERT_EQ(lstat(folder->c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 077, 0u);
    EXPECT_EQ(stringWithApplicationTemporary(), folder) << "found again";
    // A link put in its place is refused.
    fs::remove(*folder);
    orvel::test::TempFolder elsewhere{"borrin-elsewhere"};
    // The target is a private folder like the genuine one, which leaves the link itself as the
    // only reason for the refusal.
    chmod(elsewhere.path().c_str(), 0700);
    fs::create_symlink(elsewhere.path(), *folder);
    EXPECT_FALSE(stringWithApplicationTemporary());
    // So is a base folder open to others.
    fs::remove(*folder);
    // Only the permissions of the parent are changed, so the refusal shows that the folder above
    // is checked as well as the application's own.
    const fs::path base = fs::path(*folder).parent_path();
    chmod(base.c_str(), 0777);
    EXPECT_FALSE(stringWithApplicationTemporary());
    orvel::paths::setRoot({});
}

}  // namespace
}  // namespace borrin
