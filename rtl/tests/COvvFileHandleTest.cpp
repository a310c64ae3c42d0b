/*
 * Checks a file handle against real items in a temporary folder and against catalog records filled
 * in by hand. The usual path is to make an item, open a handle on it, read or change it through
 * the handle, and compare with the expected bits or with a second handle. A handle answers from
 * values it has cached, so a test calls Update() where it wants the state on disk. The catalog
 * test needs no item: its records go straight to the attribute rules and then to a handle without
 * a path, with volume classes taken from a made-up mount table.
 */
#include <OvbKestonRTL/COvvFileHandle.h>
#include <OvbKestonRTL/OvvResultCodes.h>
#include <OvbKestonRTL/OvvVolumes.h>

#include "Catalog.h"
#include "DriveType.h"
#include "HandleAttributes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using ovvtest::PathOf;
using ovvtest::TempFolder;
using ovvtest::Utf8;

// Short names for the attribute bits. The tests join them with | to match a whole value and mask
// with & where only one bit matters.
constexpr unsigned int kLocked = COvvFileHandle::kAttributeLocked;
constexpr unsigned int kDeletable = COvvFileHandle::kAttributeDeletable;
constexpr unsigned int kReadable = COvvFileHandle::kAttributeReadable;
constexpr unsigned int kWritable = COvvFileHandle::kAttributeWritable;
constexpr unsigned int kFolder = COvvFileHandle::kAttributeFolder;

class COvvFileHandleTest : public ::testing::Test {
protected:
    // gtest builds a new fixture object for each test, so each test works in its own TempFolder
    // object.
    TempFolder folder;
};

TEST_F(COvvFileHandleTest, MissingItem) {
    COvvFileHandle handle(PathOf(folder / "none.jpg"));
    EXPECT_EQ(handle.GetAttribute(), 0u);
    // Starts at 7 so that the check below can show that a failed call leaves the caller's time as
    // it was.
    COvvTime time(7ULL);
    EXPECT_EQ(handle.GetCreateTime(&time), kOvvCannotExamine);
    EXPECT_EQ(static_cast<unsigned long long>(time), 7ULL);
    EXPECT_FALSE(handle.IsExist());
    EXPECT_TRUE(handle.IsEmpty());
    COvvStringData name;
    EXPECT_EQ(handle.GetName(&name), kOvvInvalid);
    EXPECT_EQ(handle.GetFileSize(), 0u);
    EXPECT_TRUE(handle.GetUpdateTime().IsEmpty());
    EXPECT_EQ(handle.SetAttribute(kLocked), kOvvCannotExamine);
    EXPECT_EQ(handle.Update(), kOvvCannotExamine);
}

TEST_F(COvvFileHandleTest, FileInformation) {
    const std::string file = folder.MakeFile("photo.JPG", "12345");
    // Sets the mode outright, since the umask would otherwise have a say in the permission bits
    // compared below.
    chmod(file.c_str(), 0644);
    COvvFileHandle handle(PathOf(file));
    EXPECT_TRUE(handle.IsExist());
    EXPECT_EQ(handle.GetAttribute(), kDeletable | kReadable | kWritable);
    EXPECT_EQ(handle.GetFileType(), 0x1u);
    EXPECT_EQ(handle.GetFileSize(), 5u);
    EXPECT_EQ(handle.GetFileSizeLow(), 5u);
    EXPECT_EQ(handle.GetFileSizeHigh(), 0u);
    COvvStringData name;
    ASSERT_EQ(handle.GetName(&name), kOvvSuccess);
    EXPECT_STREQ(name.GetPtrUtf8(), "photo.JPG");
    COvvTime created, updated;
    EXPECT_EQ(handle.GetCreateTime(&created), kOvvSuccess);
    EXPECT_EQ(handle.GetUpdateTime(&updated), kOvvSuccess);
    COvvTime now;
    now.GetCurrentTime();
    EXPECT_LE(updated, now);
    EXPECT_FALSE(created.IsEmpty());
    // Access time is refused both for reading and for writing; `updated` is only an argument here
    // and is not looked at again.
    EXPECT_EQ(handle.GetAccessTime(&updated), kOvvNotSupported);
    EXPECT_EQ(handle.SetAccessTime(updated), kOvvNotSupported);
    EXPECT_EQ(handle.GetDriveType(), kOvvDriveFixed);

    // The same extension on a file would give type 0x1, so the 0 below shows that being a folder
    // outweighs the name.
    COvvFileHandle sub(PathOf(folder.MakeFolder("pictures.jpg")));
    EXPECT_EQ(sub.GetAttribute() & kFolder, kFolder);
    EXPECT_EQ(sub.GetFileType(), 0u);
}

TEST_F(COvvFileHandleTest, LockIsWrittenButTheCacheKeepsItsValue) {
    const std::string file = folder.MakeFile("a.tif");
    COvvFileHandle handle(PathOf(file));
    const unsigned int before = handle.GetAttribute();
    EXPECT_EQ(before & kLocked, 0u);
    // 0x12 and the later 0x10 differ only in bit 0x02: the first call locks the file, the second
    // unlocks it.
    ASSERT_EQ(handle.SetAttribute(0x12), kOvvSuccess);
    // The lock is on disk already, as the fresh handle on the next line sees, but this handle
    // keeps its old value until Update().
    EXPECT_EQ(handle.GetAttribute(), before);
    EXPECT_EQ(COvvFileHandle(PathOf(file)).GetAttribute() & kLocked, kLocked);
    EXPECT_EQ(handle.Update(), kOvvSuccess);
    EXPECT_EQ(handle.GetAttribute() & kLocked, kLocked);

    ASSERT_EQ(handle.SetAttribute(0x10), kOvvSuccess);
    handle.Update();
    EXPECT_EQ(handle.GetAttribute() & kLocked, 0u);
}

TEST_F(COvvFileHandleTest, CopyOfACachedHandleReadsNothing) {
    const std::string file = folder.MakeFile("b.mov", "abc");
    COvvFileHandle handle(PathOf(file));
    // This read and the two time reads fill the cache while the file still exists; after the
    // removal there is nothing left to read from.
    ASSERT_NE(handle.GetAttribute(), 0u);
    COvvTime created, updated;
    handle.GetCreateTime(&created);
    handle.GetUpdateTime(&updated);
    std::filesystem::remove(file);

    const COvvFileHandle copy(handle);
    COvvFileHandle assigned;
    assigned = handle;
    // The copy constructor and the assignment must both carry over attributes, type, size and
    // times, so the same checks run on each.
    for (const COvvFileHandle* h : std::initializer_list<const COvvFileHandle*>{&copy, &assigned}) {
        EXPECT_EQ(h->GetAttribute(), handle.GetAttribute());
        EXPECT_EQ(h->GetFileType(), 0x100000u);
        EXPECT_EQ(h->GetFileSize(), 3u);
        COvvTime c, u;
        EXPECT_EQ(h->GetCreateTime(&c), kOvvSuccess);
        EXPECT_EQ(h->GetUpdateTime(&u), kOvvSuccess);
        EXPECT_EQ(c, created);
        EXPECT_EQ(u, updated);
    }
    // Assigning a path drops the cached values even though it names the same file: the item is
    // looked up again, is gone, and gives 0.
    assigned = PathOf(file);
    EXPECT_EQ(assigned.GetAttribute(), 0u);
}

TEST_F(COvvFileHandleTest, UpdateTimeIsWritten) {
    const std::string file = folder.MakeFile("c.qrf");
    COvvFileHandle handle(PathOf(file));
    COvvTime when;
    // A date years back cannot be mistaken for the time at which the file was just made.
    ASSERT_EQ(when.Initialize(Utf8("2011/03/04 05:06:07")), kOvvSuccess);
    EXPECT_EQ(handle.SetUpdateTime(when), kOvvSuccess);
    EXPECT_EQ(handle.SetCreateTime(when), kOvvNotSupported);
    // Makes the handle take its times from the file again, so that the comparison tests what was
    // written.
    handle.Update();
    COvvTime read;
    handle.GetUpdateTime(&read);
    EXPECT_EQ(read, when);
}

TEST_F(COvvFileHandleTest, IsEqual) {
    // Letter case and a trailing slash do not count, so /A/b equals /a/B/. An empty path equals
    // nothing, not even another empty path.
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"/A/b", "/a/B/", true},
        {"/a/b", "/a/c", false},
        {"", "", false},
        {"/a", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(COvvFileHandle(PathOf(c.a)).IsEqual(COvvFileHandle(PathOf(c.b))), c.equal);
    }
}

TEST_F(COvvFileHandleTest, FileTypeOfANameByItsLastExtension) {
    // Only the text after the last dot counts: photo.tar.tif is typed by tif, and "a.jpg." ends in
    // an empty extension and gets 0. The extension "move" gets 0x100000, the same type as b.mov in
    // the copy test.
    const struct {
        const char* name;
        unsigned int type;
    } cases[] = {
        {"photo.JPG", 0x1}, {"photo.jpg", 0x1}, {"photo.tar.tif", 0x2}, {"a.QRW", 0x80},      {"a.bmp", 0},
        {"a.mp4", 0},       {"a.jpg.", 0},      {"noextension", 0},     {"a.move", 0x100000},
    };
    for (const auto& c : cases) EXPECT_EQ(COvvFileHandle::GetFileType(Utf8(c.name)), c.type) << c.name;
}

TEST_F(COvvFileHandleTest, AliasFileHasNoType) {
    const std::string file = folder.MakeFile("alias.jpg");
    // The flags are the 16-bit value at bytes 8 and 9, high byte first, so the alias flag 0x8000
    // is 0x80 in byte 8. Without it the name alone would give type 0x1.
    std::uint8_t finderInfo[32] = {};
    finderInfo[8] = 0x80;  // kIsAlias, big-endian flags
    ASSERT_EQ(setxattr(file.c_str(), ovv::kFinderInfoAttribute, finderInfo, sizeof finderInfo, 0), 0);
    EXPECT_EQ(COvvFileHandle(PathOf(file)).GetFileType(), 0u);
}

// Attributes from given catalog information, on a volume of a known class.
TEST_F(COvvFileHandleTest, AttributesFromCatalogInformation) {
    // Far below -100, where VolumeRefNumOf starts counting down, so they keep clear of the numbers
    // given to real devices.
    const std::int16_t fixedVolume = -30001, opticalVolume = -30002;
    // Classify the two volumes as a first classification would.
    const std::string root = folder.MakeFolder("root");
    folder.MakeFolder("root/proc/self");
    std::ofstream(root + "/proc/self/mountinfo") << "30 1 7:1 / /media/cd ro - iso9660 /dev/sr0 ro\n";
    ovv::DriveTypes types(root);
    // The table lists only device 7:1, as iso9660. Device 7:2 has no line and counts as fixed,
    // while 7:1 comes out optical.
    EXPECT_EQ(types.OfVolume(fixedVolume, 7, 2), kOvvDriveFixed);
    EXPECT_EQ(types.OfVolume(opticalVolume, 7, 1), kOvvDriveOptical);

    const uid_t me = getuid();
    // Rows differ in one or two inputs, so each shows a rule. The not-owner bit in userAccess
    // takes kReadable away, even when the owner id is ours. Another user's file is writable with
    // 0646 but not with 0644, because only the bit for others applies. A lock adds kLocked and
    // removes nothing. On a disc just kReadable and kFolder can remain.
    const struct {
        const char* name;
        std::int16_t volume;
        std::uint32_t owner, group;
        std::uint8_t userAccess;
        std::uint16_t mode;
        std::uint16_t nodeFlags;
        unsigned int expected;
    } cases[] = {
        {"own file", fixedVolume, me, 0, 0, 0644, 0, kReadable | kDeletable | kWritable},
        {"not owner", fixedVolume, me, 0, kioACUserNotOwnerMask, 0644, 0, kDeletable | kWritable},
        {"another's 0646", fixedVolume, me + 12345, 54321, kioACUserNotOwnerMask, 0646, 0,
         kDeletable | kWritable},
        {"another's 0644", fixedVolume, me + 12345, 54321, kioACUserNotOwnerMask, 0644, 0, kDeletable},
        {"locked", fixedVolume, me, 0, 0, 0644, kFSNodeLockedMask,
         kLocked | kReadable | kDeletable | kWritable},
        {"on a disc", opticalVolume, me, 0, 0, 0644, 0, kReadable},
        {"folder on a disc", opticalVolume, me, 0, 0, 0755, kFSNodeIsDirectoryMask, kReadable | kFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FSCatalogInfo info{};
        info.volume = c.volume;
        info.permissions.userID = c.owner;
        info.permissions.groupID = c.group;
        info.permissions.userAccess = c.userAccess;
        info.permissions.mode = c.mode;
        info.nodeFlags = c.nodeFlags;
        unsigned int driveType = kOvvDriveFixed;  // the class of a volume the mount table does not show
        types.Known(c.volume, &driveType);
        EXPECT_EQ(ovv::HandleAttributes(info, driveType), c.expected);
        // Only the direct call above can be told that a volume is optical, so the two disc rows
        // end here.
        if (c.volume != fixedVolume) continue;
        // A handle without an item takes the volume it does not know for fixed.
        HFSUniStr255 name{};
        COvvFileHandle handle;
        EXPECT_EQ(handle.SetCatalogInfo(info, name), kOvvSuccess);
        EXPECT_EQ(handle.GetAttribute(), c.expected);
    }
}

TEST_F(COvvFileHandleTest, StaticAttributesOfAPath) {
    const std::string file = folder.MakeFile("s.jpg");
    const std::string readOnly = folder.MakeFile("r.jpg");
    chmod(file.c_str(), 0644);
    chmod(readOnly.c_str(), 0444);
    const std::string locked = folder.MakeFile("l.jpg");
    chmod(locked.c_str(), 0600);
    ASSERT_EQ(COvvFileHandle(PathOf(locked)).SetAttribute(kLocked), kOvvSuccess);
    const std::string writeOnly = folder.MakeFile("w.jpg");
    chmod(writeOnly.c_str(), 0200);

    EXPECT_EQ(COvvFileHandle::GetAttribute(Utf8(file)), kReadable | kDeletable | kWritable);
    // Mode 0444 costs the file kDeletable as well as kWritable. The locked file below loses
    // kDeletable too but keeps kWritable, unlike the locked catalog record in the test above,
    // which keeps both.
    EXPECT_EQ(COvvFileHandle::GetAttribute(Utf8(readOnly)), kReadable);
    EXPECT_EQ(COvvFileHandle::GetAttribute(Utf8(locked)), kLocked | kReadable | kWritable);
    EXPECT_EQ(COvvFileHandle::GetAttribute(Utf8(writeOnly)), kDeletable | kWritable);
    EXPECT_EQ(COvvFileHandle::GetAttribute(Utf8(folder.Path().string())) & kFolder, kFolder);
    EXPECT_EQ(COvvFileHandle::GetAttribute(Utf8(folder / "missing")), 0u);
}

}  // namespace
