/*
 * Runs the temporary-file, delete, create, rename, read, write and path-text functions against
 * real folders and checks both the result codes and what is left on disk. The plain calls use
 * process-wide state such as the project name and the folder root, while the calls in namespace
 * ovv take a name counter or a set of file operations, so that a test can fix the first number or
 * script a failure. Many functions are tried with both COvvFilePath and PeltaFile, and TextOf and
 * Record convert between those and plain text. Several tests build on the files left by their
 * earlier steps, so their statements cannot be reordered freely.
 */
#include <OvbKestonRTL/COvvFileHandle.h>
#include <OvbKestonRTL/OvvFileUtilities.h>
#include <OvbKestonRTL/OvvResultCodes.h>

#include <Pelta/PeltaFile.h>

#include "FileNames.h"
#include "FileSystemOps.h"
#include "MountedImage.h"
#include "TempNames.h"
#include "TestSupport.h"

#include <orvel/paths.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ovvtest::fileText;
using ovvtest::PathOf;
using ovvtest::TempFolder;
using ovvtest::Utf8;

// The text lives in a local object, so it is returned as a std::string that callers can keep after
// that object is gone.
std::string TextOf(const COvvFilePath& path) {
    COvvStringData text;
    path.GetFullPath(&text);
    return text.GetPtrUtf8();
}

// The record takes its path by assignment from a C string, so the text ends at its first null
// byte.
PeltaFile Record(const std::string& text) {
    PeltaFile record;
    record = text.c_str();
    return record;
}

// The suite's places moved under a fresh root, with the current user's temporary root's parent.
class ProjectFolderTest : public ::testing::Test {
protected:
    // The root has to move before the user's folders are looked up, or m_userRoot would name a
    // place outside m_folder. Only the parent of m_userRoot is made: FolderLevels checks the mode
    // the library gives that folder, and UnsafeRootIsRefused puts a link in its place.
    void SetUp() override {
        orvel::paths::setRoot(m_folder.Path());
        m_userRoot = orvel::paths::userFolders(geteuid())->temporary.string();
        fs::create_directories(fs::path(m_userRoot).parent_path());
        OvvSetProjectName(Utf8(""));
    }
    // The project name and the root belong to the process, not to the fixture, so without this
    // reset they would carry over into later tests.
    void TearDown() override {
        OvvSetProjectName(Utf8(""));
        orvel::paths::setRoot({});
    }
    // As a member it is destroyed after TearDown has returned, when the root no longer points into
    // it.
    TempFolder m_folder;
    std::string m_userRoot;
};

// Asking for the folder also creates the user's root, which is why stat can find it right after
// the first call. A project name adds one level between Orvel and RTL.
TEST_F(ProjectFolderTest, FolderLevels) {
    COvvFilePath folder;
    ASSERT_EQ(OvvGetProjectTempFolder(&folder), kOvvSuccess);
    EXPECT_EQ(TextOf(folder), m_userRoot + "/Orvel/RTL");
    struct stat status {};
    ASSERT_EQ(stat(m_userRoot.c_str(), &status), 0);
    // The mask drops the file type that st_mode also carries and leaves the permission bits, which
    // must give access to the owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    ASSERT_EQ(OvvSetProjectName(Utf8("Cam")), kOvvSuccess);
    ASSERT_EQ(OvvGetProjectTempFolder(&folder), kOvvSuccess);
    EXPECT_EQ(TextOf(folder), m_userRoot + "/Orvel/Cam/RTL");

    // A refused name must leave the earlier one in force, so the folder is asked for again
    // afterwards and still has to contain Cam.
    for (const char* bad : {"..", "a/b", "."}) EXPECT_EQ(OvvSetProjectName(Utf8(bad)), kOvvInvalid) << bad;
    ASSERT_EQ(OvvGetProjectTempFolder(&folder), kOvvSuccess);
    EXPECT_EQ(TextOf(folder), m_userRoot + "/Orvel/Cam/RTL");

    COvvFilePath temp;
    // A null folder stands for the project's temporary folder, as the prefix check on the new path
    // shows.
    ASSERT_EQ(OvvCreateTempFile(static_cast<const COvvFilePath*>(nullptr), &temp), kOvvSuccess);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The digits stay unchecked because this call gives no control over the starting number.
    EXPECT_EQ(TextOf(temp).rfind(m_userRoot + "/Orvel/Cam/RTL/OvvTmp", 0), 0u);
    // A link left inside is removed itself, its target stays.
    const std::string outside = m_folder.MakeFile("outside.txt", "keep");
    fs::create_symlink(outside, m_userRoot + "/Orvel/Cam/RTL/link");
    // At this point the folder holds a temporary file as well as the link, and the folder itself
    // must go along with its contents.
    OvvClearProjectTempFolder();
    EXPECT_FALSE(fs::exists(m_userRoot + "/Orvel/Cam/RTL"));
    EXPECT_EQ(fileText(outside), "keep");
}

TEST_F(ProjectFolderTest, UnsafeRootIsRefused) {
    // A link in place of the user's root: another user could have put it there.
    const std::string elsewhere = m_folder.MakeFolder("elsewhere");
    // The target gets the very mode a good root has, so a check that followed the link would
    // accept it. Only the link itself can cause the refusal.
    chmod(elsewhere.c_str(), 0700);
    fs::create_symlink(elsewhere, m_userRoot);
    COvvFilePath folder;
    EXPECT_EQ(OvvGetProjectTempFolder(&folder), kOvvInvalid);
    COvvFilePath temp;
    // The same cause gives two codes: asking for the folder reports kOvvInvalid, creating a file
    // in it reports kOvvRefused.
    EXPECT_EQ(OvvCreateTempFile(static_cast<const COvvFilePath*>(nullptr), &temp), kOvvRefused);
    EXPECT_TRUE(fs::is_empty(elsewhere));

    // This removes the link and not its target, which frees the name for a real folder.
    fs::remove(m_userRoot);
    fs::create_directory(m_userRoot);
    // The mode is set in a separate step because the umask would cut down the mode given at
    // creation.
    chmod(m_userRoot.c_str(), 0777);  // open to others
    EXPECT_EQ(OvvGetProjectTempFolder(&folder), kOvvInvalid);
}

// Each test gets a new fixture object and so a new folder, which keeps the names taken in one test
// out of the other.
class TempFileTest : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(TempFileTest, NamesWrapAndTakenNamesAreSkipped) {
    // The counter itself does not wrap, only the name does. Numbers 9998 and 9999 meet taken
    // names, 10000 gives OvvTmp0000, and the next call uses 10001 for OvvTmp0001.
    ovv::TempNameCounter names(9998);
    folder.MakeFolder("OvvTmp9998");                            // taken by a folder
    // A test for existence that follows links would call this name free, and an ordinary create
    // would make the file at the link's target.
    fs::create_symlink("/nonexistent", folder / "OvvTmp9999");  // taken by a dangling link
    const COvvFilePath dir = PathOf(folder.Path().string());
    COvvFilePath file;
    ASSERT_EQ(ovv::CreateTempFile(names, &dir, &file), kOvvSuccess);
    EXPECT_EQ(TextOf(file), folder / "OvvTmp0000");
    EXPECT_FALSE(fs::exists("/nonexistent"));

    PeltaFile record;
    const PeltaFile folderRecord = Record(folder.Path().string());
    ASSERT_EQ(ovv::CreateTempFile(names, &folderRecord, &record), kOvvSuccess);
    EXPECT_STREQ(static_cast<const char*>(record), (folder / "OvvTmp0001").c_str());

    const COvvFilePath missing = PathOf(folder / "missing");
    EXPECT_EQ(ovv::CreateTempFile(names, &missing, &file), kOvvNotFound);
    const PeltaFile missingRecord = Record(folder / "missing");
    EXPECT_EQ(ovv::CreateTempFile(names, &missingRecord, &record), kOvvNotFound);
    // The record held the path of OvvTmp0001 until now, so a failed call has to clear it.
    EXPECT_STREQ(static_cast<const char*>(record), "");
    EXPECT_EQ(names.Next(), 10002u);  // each name tried took a number; a missing folder none
}

// Starting at 1234, the search tries the numbers 1234 to 11233, which covers each of the ten
// thousand names once, and then gives up. The counter therefore stands at 11234.
TEST_F(TempFileTest, ExhaustionAfterTenThousandNames) {
    for (int i = 0; i < 10000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "OvvTmp%04d", i);
        // The loop stops at the first failure, since a single free name would let the later call
        // succeed.
        ASSERT_EQ(ovv::CreateExclusive(folder / name), 0);
    }
    ovv::TempNameCounter names(1234);
    const COvvFilePath dir = PathOf(folder.Path().string());
    COvvFilePath file;
    EXPECT_EQ(ovv::CreateTempFile(names, &dir, &file), kOvvNoRoom);
    EXPECT_EQ(names.Next(), 11234u);
}

// Delete steps that report a busy file a number of times, and a sleep that only counts.
class BusyOps : public ovv::FileSystemOps {
public:
    // Each call of Remove lowers this, also below zero. A value of 2 makes two calls fail and lets
    // the third really delete the file.
    int busyFor = 0;
    // Remove hands the error number back as its result, so this is returned directly and errno is
    // not involved.
    int failWith = EBUSY;
    int removes = 0;
    int sleeps = 0;
    int Remove(const std::string& path) override {
        // Failed attempts count too, so the increment stands before the early return.
        ++removes;
        if (busyFor-- > 0) return failWith;
        return FileSystemOps::Remove(path);
    }
    void Sleep(unsigned int milliseconds) override {
        // The expected wait is checked but not spent: the longest cases would otherwise sleep 100
        // times 40 ms, or 4 seconds.
        EXPECT_EQ(milliseconds, 40u);
        ++sleeps;
    }
};

// One retry comes without a sleep and each further one costs a sleep, so two failures mean 3
// removes and 1 sleep. A busy file is given up after 2 + 100 = 102 removes, which is why 101
// failures still end in success. An error other than EBUSY is given up after 3 removes.
TEST(OvvDeleteFile, RetriesABusyFile) {
    const struct {
        const char* name;
        int busyFor;
        int failWith;
        unsigned int result;
        int removes, sleeps;
        bool remains;
    } cases[] = {
        {"free", 0, 0, kOvvSuccess, 1, 0, false},
        {"busy twice", 2, EBUSY, kOvvSuccess, 3, 1, false},
        {"busy for 101 tries", 101, EBUSY, kOvvSuccess, 102, 100, false},
        {"busy for good", 1000, EBUSY, kOvvInvalid, 102, 100, true},
        {"another refusal", 1000, EIO, kOvvInvalid, 3, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string file = folder.MakeFile("a.jpg", "x");
        // A new object for each case starts the counts of removes and sleeps at zero.
        BusyOps ops;
        ops.busyFor = c.busyFor;
        ops.failWith = c.failWith;
        EXPECT_EQ(ovv::DeleteFile(ops, PathOf(file)), c.result);
        EXPECT_EQ(ops.removes, c.removes);
        EXPECT_EQ(ops.sleeps, c.sleeps);
        EXPECT_EQ(fs::exists(file), c.remains);
    }
}

TEST(OvvDeleteFile, RefusesLockedAndMissingFiles) {
    TempFolder folder;
    const std::string locked = folder.MakeFile("locked.jpg");
    // The handle is a temporary, so the attribute has to stick to the file itself for the delete
    // below to see it.
    COvvFileHandle(PathOf(locked)).SetAttribute(COvvFileHandle::kAttributeLocked);
    EXPECT_EQ(OvvDeleteFile(PathOf(locked)), kOvvRefused);
    EXPECT_TRUE(fs::exists(locked));
    const std::string readOnly = folder.MakeFile("ro.jpg");
    chmod(readOnly.c_str(), 0444);
    // Linux asks for write permission on the folder, not on the file, before it removes a name.
    // This refusal therefore comes from the function's own check.
    EXPECT_EQ(OvvDeleteFile(PathOf(readOnly)), kOvvRefused);
    EXPECT_EQ(OvvDeleteFile(PathOf(folder / "missing")), kOvvCannotExamine);
    EXPECT_EQ(OvvDeleteFile(PathOf("")), kOvvCannotExamine);

    const std::string a = folder.MakeFile("a"), b = folder.MakeFile("b");
    // The list is worked through in order and stops at the first failure: a is already gone and
    // stays gone, the locked file is refused, and b is never reached.
    EXPECT_EQ(OvvDeleteFile(std::vector<COvvFilePath>{PathOf(a), PathOf(locked), PathOf(b)}), kOvvRefused);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));
    EXPECT_EQ(OvvDeleteFile(std::vector<COvvFilePath>{}), kOvvSuccess);
    // This needs b to have survived the list above.
    EXPECT_EQ(OvvDeleteFile(Record(b)), kOvvSuccess);
}

TEST(OvvDeleteFolder, RemovesTreesWithoutFollowingLinks) {
    TempFolder folder;
    const std::string outside = folder.MakeFile("outside/keep.txt", "keep");
    folder.MakeFile("tree/a/b.txt");
    // A recursive delete that followed this link would empty the outside folder, so keep.txt is
    // checked afterwards.
    fs::create_directory_symlink(folder / "outside", folder / "tree/a/link");
    EXPECT_EQ(OvvDeleteFolder(PathOf(folder / "tree")), kOvvSuccess);
    EXPECT_FALSE(fs::exists(folder / "tree"));
    EXPECT_EQ(fileText(folder / "outside/keep.txt"), "keep");
    // A folder that is gone gives kOvvRefused, while OvvDeleteFile answers kOvvCannotExamine for a
    // missing file.
    EXPECT_EQ(OvvDeleteFolder(PathOf(folder / "tree")), kOvvRefused);
    // A plain file is accepted here as well as a folder.
    EXPECT_EQ(OvvDeleteFolder(Record(folder / "outside/keep.txt")), kOvvSuccess);
    EXPECT_EQ(OvvDeleteFolder(std::vector<COvvFilePath>{}), kOvvSuccess);
}

TEST(OvvFileUtilities, CreateAndRename) {
    TempFolder folder;
    const COvvFilePath dir = PathOf(folder.Path().string());
    COvvFilePath made;
    EXPECT_EQ(OvvCreateFolder(dir, Utf8("sub"), &made), kOvvSuccess);
    EXPECT_EQ(TextOf(made), folder / "sub");
    EXPECT_EQ(OvvCreateFolder(dir, Utf8("sub"), &made), kOvvExists);
    EXPECT_EQ(OvvCreateFile(dir, Utf8("new.jpg"), &made), kOvvSuccess);
    EXPECT_EQ(TextOf(made), folder / "new.jpg");
    EXPECT_EQ(OvvCreateFile(dir, Utf8("new.jpg"), &made), kOvvExists);
    // The failed call clears the path that the successful one had filled in.
    EXPECT_EQ(TextOf(made), "");
    EXPECT_EQ(OvvCreateFile(PathOf(folder / "missing"), Utf8("x"), &made), kOvvNotFound);

    // Names from outside that are not one component.
    for (const char* bad : {"", ".", "..", "../x", "a/b"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(OvvCreateFolder(dir, Utf8(bad), &made), kOvvInvalid);
        EXPECT_EQ(OvvCreateFile(dir, Utf8(bad), &made), kOvvInvalid);
        // The source exists, so the bad name alone can cause the failure.
        EXPECT_EQ(OvvRenameFile(PathOf(folder / "new.jpg"), Utf8(bad), &made), kOvvInvalid);
    }
    EXPECT_TRUE(fs::is_empty(folder / "sub"));

    folder.MakeFile("other.jpg", "other");
    // A taken name gives kOvvInvalid here, whereas the create functions report kOvvExists.
    EXPECT_EQ(OvvRenameFile(PathOf(folder / "new.jpg"), Utf8("other.jpg"), &made), kOvvInvalid);
    EXPECT_EQ(fileText(folder / "other.jpg"), "other");
    EXPECT_EQ(OvvRenameFile(PathOf(folder / "new.jpg"), Utf8("renamed.jpg"), &made), kOvvSuccess);
    EXPECT_EQ(TextOf(made), folder / "renamed.jpg");
    // After the rename, made holds the new path, so the lock lands on renamed.jpg.
    COvvFileHandle(made).SetAttribute(COvvFileHandle::kAttributeLocked);
    EXPECT_EQ(OvvRenameFile(made, Utf8("again.jpg"), nullptr), kOvvRefused);

    PeltaFile record;
    EXPECT_EQ(OvvCreateFolder(Record(folder.Path().string()), Utf8("viaRecord"), &record), kOvvSuccess);
    EXPECT_STREQ(static_cast<const char*>(record), (folder / "viaRecord").c_str());
}

// On the file systems a person's files may lie on: a card's FAT and exFAT know neither a rename
// flag nor a hard link.
class OvvRenameFileOn : public orvel::test::OnEachDisk {};

TEST_P(OvvRenameFileOn, WithoutRenameFlagsStillNeverReplaces) {
    const fs::path& folder = Folder();
    // Each stream is a temporary that closes at the end of its statement, so the text is written
    // out before the renames start.
    std::ofstream(folder / "new.jpg") << "new";
    std::ofstream(folder / "other.jpg") << "other";
    COvvFilePath made;
    // This call must fail and leave new.jpg in place, because the next one renames the same
    // source.
    const unsigned int ontoExisting =
        ovv::RenameFile(ovv::Ops(), PathOf((folder / "new.jpg").string()), Utf8("other.jpg"), &made);
    const unsigned int toNewName =
        ovv::RenameFile(ovv::Ops(), PathOf((folder / "new.jpg").string()), Utf8("renamed.jpg"), &made);
    EXPECT_EQ(ontoExisting, kOvvInvalid);
    EXPECT_EQ(fileText(folder / "other.jpg"), "other");
    EXPECT_EQ(toNewName, kOvvSuccess);
    EXPECT_EQ(fileText(folder / "renamed.jpg"), "new");
    // Only other.jpg and renamed.jpg may remain. A placeholder left behind by either call would
    // make it three.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2) << "no claim left";
}

// TEST_P only defines the test; this line makes it run once for each disk.
INSTANTIATE_TEST_SUITE_P(Disks, OvvRenameFileOn, orvel::test::kEachDisk, orvel::test::diskName);

TEST(OvvFileUtilities, WholeFileInputAndOutput) {
    TempFolder folder;
    const std::string file = folder.MakeFile("data.bin", "0123456789");
    const COvvFilePath path = PathOf(file);
    EXPECT_EQ(OvvWriteFile(path, "abc", 3), kOvvSuccess);
    EXPECT_EQ(fileText(file), "abc");  // cut to the size written
    // The zeros end the text after the three bytes read, so the buffer can be compared as a C
    // string.
    char buffer[8] = {};
    EXPECT_EQ(OvvReadFile(path, buffer, 3), kOvvSuccess);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(OvvReadFile(path, buffer, 4), kOvvInvalid);  // the file is shorter
    // Writing needs an existing file and does not create one, as the next check confirms.
    EXPECT_EQ(OvvWriteFile(PathOf(folder / "missing"), "x", 1), kOvvInvalid);
    EXPECT_FALSE(fs::exists(folder / "missing"));
    EXPECT_EQ(OvvReadFile(path, nullptr, 1), kOvvInvalid);
    EXPECT_EQ(OvvWriteFile(Record(file), "xy", 2), kOvvSuccess);
    EXPECT_EQ(OvvReadFile(Record(file), buffer, 2), kOvvSuccess);
    // The length is given because a two-byte read adds no terminator and older bytes may follow.
    EXPECT_EQ(std::string(buffer, 2), "xy");
}

// Pages of the file in the page cache; -1 where the file system keeps no cache apart (tmpfs).
long CachedPages(const std::string& file) {
    struct statfs volume {};
    if (statfs(file.c_str(), &volume) != 0 || volume.f_type == TMPFS_MAGIC) return -1;
    const std::size_t size = fs::file_size(file);
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // The mapping is never read through, since touching a page would load it into the cache and
    // change the count.
    void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    // A mapping stays valid after its descriptor is closed.
    close(fd);
    if (map == MAP_FAILED) return -1;
    const long page = sysconf(_SC_PAGESIZE);
    // mincore fills one byte per page, so the size is rounded up: with 4096-byte pages, 1 byte
    // needs one entry and 1 MiB needs 256.
    std::vector<unsigned char> resident((size + page - 1) / page);
    long count = 0;
    if (mincore(map, size, resident.data()) == 0) {
        // Only the lowest bit of each byte tells whether the page is resident.
        for (unsigned char flag : resident) count += flag & 1;
    }
    munmap(map, size);
    return count;
}

TEST(OvvFileUtilities, WholeFileInputAndOutputBypassThePageCache) {
    TempFolder folder;
    const std::string file = folder.MakeFile("big.bin", "x");
    const std::string data(1 << 20, 'd');
    ASSERT_EQ(OvvWriteFile(PathOf(file), data.data(), static_cast<unsigned int>(data.size())), kOvvSuccess);
    const long afterWrite = CachedPages(file);
    if (afterWrite < 0) GTEST_SKIP() << "the temporary folder keeps no page cache apart";
    EXPECT_EQ(afterWrite, 0);

    EXPECT_EQ(fileText(file), data);  // an ordinary read fills the cache
    // This shows that the count does notice cached pages, without which the zeros would prove
    // nothing.
    EXPECT_GT(CachedPages(file), 0);
    std::string back(data.size(), '\0');
    ASSERT_EQ(OvvReadFile(PathOf(file), back.data(), static_cast<unsigned int>(back.size())), kOvvSuccess);
    EXPECT_EQ(back, data);
    // The ordinary read had filled the cache, so OvvReadFile must also drop pages it did not load
    // itself.
    EXPECT_EQ(CachedPages(file), 0);
}

TEST(OvvFileUtilities, PathTexts) {
    // A path directly under the root counts as having no parent. A trailing separator makes the
    // last part empty, so the parent of "/a/b/" is "/a/b".
    const struct {
        const char* path;
        unsigned int parentResult;
        const char* parent;
        const char* name;
    } cases[] = {
        {"abc", kOvvNotFound, "", "abc"},
        {"/abc", kOvvNotFound, "", "abc"},
        {"/a/b", kOvvSuccess, "/a", "b"},
        {"/a/b/", kOvvSuccess, "/a/b", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        COvvStringData parent, name;
        EXPECT_EQ(OvvGetParentFolder(Utf8(c.path), &parent), c.parentResult);
        EXPECT_EQ(ovvtest::Text(parent), c.parent);
        // The output may be null, which lets a caller ask only whether there is a parent.
        EXPECT_EQ(OvvGetParentFolder(Utf8(c.path), nullptr), c.parentResult);
        EXPECT_EQ(OvvGetFileNameFromPath(Utf8(c.path), &name), kOvvSuccess);
        EXPECT_EQ(ovvtest::Text(name), c.name);
    }

    // Exactly one separator joins the two parts, whichever side brings one, and an empty folder
    // adds none.
    const struct {
        const char* folder;
        const char* name;
        const char* joined;
    } joins[] = {
        {"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"/a", "/b", "/a/b"}, {"/", "b", "/b"}, {"", "b", "b"}};
    for (const auto& j : joins) {
        COvvStringData joined;
        EXPECT_EQ(OvvMakeFilePath(Utf8(j.folder), Utf8(j.name), &joined), kOvvSuccess);
        EXPECT_EQ(ovvtest::Text(joined), j.joined);
    }
    EXPECT_EQ(OvvMakeFilePath(Utf8("/a"), Utf8("b"), static_cast<COvvStringData*>(nullptr)), kOvvNotFound);

    // A folder counts as lying in itself. The match works on whole components and respects case,
    // so "/a/bc" is not inside "/a/b".
    const struct {
        const char* folder;
        const char* path;
        bool sub;
    } subs[] = {{"/a/b", "/a/b", true},
                {"/a/b", "/a/b/c", true},
                {"/a/b", "/a/bc", false},
                {"/a/b", "/A/B/c", false},
                {"/a/b", "/a", false}};
    for (const auto& s : subs) EXPECT_EQ(OvvIsSubFolder(Utf8(s.folder), Utf8(s.path)), s.sub) << s.path;

    PeltaFile record = Record("/x");
    EXPECT_FALSE(OvvIsPathEmpty(record));
    OvvClearPath(&record);
    EXPECT_TRUE(OvvIsPathEmpty(record));
    // The whole record has to be zero, not just its first byte.
    for (unsigned int i = 0; i < PeltaFile::kSize; ++i) ASSERT_EQ(static_cast<const char*>(record)[i], 0);
}

TEST(OvvFileUtilities, PathsOfExistingItems) {
    TempFolder folder;
    folder.MakeFile("a/b.jpg");
    COvvFilePath joined;
    EXPECT_EQ(OvvMakeFilePath(PathOf(folder / "a"), Utf8("b.jpg"), &joined), kOvvSuccess);
    EXPECT_EQ(TextOf(joined), folder / "a/b.jpg");
    // The joined path is filled in even though the item cannot be examined, so the result code
    // alone tells that it is missing.
    EXPECT_EQ(OvvMakeFilePath(PathOf(folder / "a"), Utf8("none"), &joined), kOvvCannotExamine);
    EXPECT_EQ(TextOf(joined), folder / "a/none");

    PeltaFile parent;
    EXPECT_EQ(OvvGetParentFolder(Record(folder / "a/b.jpg"), &parent), kOvvSuccess);
    EXPECT_STREQ(static_cast<const char*>(parent), (folder / "a").c_str());
    EXPECT_TRUE(OvvIsSubFolder(Record(folder.Path().string()), Record(folder / "a/b.jpg")));

    const COvvFileHandle file(PathOf(folder / "a/b.jpg"));
    EXPECT_TRUE(OvvIsDeletable(file));
    EXPECT_TRUE(OvvIsReadable(file));
    EXPECT_TRUE(OvvIsWritable(file));
    COvvFileHandle(PathOf(folder / "a")).SetAttribute(COvvFileHandle::kAttributeLocked);
    EXPECT_FALSE(OvvIsWritable(COvvFileHandle(PathOf(folder / "a/b.jpg"))));  // its folder is locked
    EXPECT_FALSE(OvvIsWritable(COvvFileHandle(PathOf(folder / "a"))));
    EXPECT_TRUE(OvvIsWritable(COvvFileHandle(PathOf(folder / "none"))));  // it may be made there
    EXPECT_FALSE(OvvIsWritable(COvvFileHandle(PathOf("name"))));          // no parent
}

}  // namespace
