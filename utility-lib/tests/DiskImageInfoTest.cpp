/*
 * Checks how loop devices and their mounts are read into a list of images, and how that list is
 * searched. The fixture builds a small root folder with its own mount table and block devices, and
 * ReadDiskImageInfo takes that folder as its root, so the expected devices and paths are those
 * written here. The list it returns is then handed to MountedVolumeTable and DeviceMountedAt. The
 * last test skips the reading and gives MountedVolumeTable hand-built values of the wrong shape.
 */
#include "DiskImageInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "TempFolder.h"

namespace borrin {
namespace {

namespace fs = std::filesystem;
using orvel::Value;
using Dictionary = Value::Dictionary;

constexpr const char* kMountTable =
    "1 0 8:1 / / rw - ext4 /dev/vda1 rw\n"
    "30 1 7:0 / /run/orvel/DiskImages/image-a\\040b ro - squashfs /dev/loop0 ro\n"
    "31 1 7:0 / /srv/again ro - squashfs /dev/loop0 ro\n"
    "32 1 7:10 / /media/ten ro - squashfs /dev/loop10 ro\n"
    "33 1 8:1 / /home rw - ext4 /dev/vda1 rw\n";

Value Entity(const char* device, const char* mountPoint = nullptr) {
    Dictionary entity{{"dev-entry", device}};
    // Without a mount point the key is left out, not set to an empty value, and the exact
    // comparison with the read list depends on that.
    if (mountPoint) entity.emplace("mount-point", mountPoint);
    return entity;
}

Value Image(const char* path, Value::Array entities) {
    return Dictionary{{"image-path", path}, {"system-entities", std::move(entities)}};
}

// A mount table and loop devices: loop0 mounted twice, loop1 attached only, loop2 free, loop10
// mounted, and entries that are no loop device or hold an oversized backing file.
class LoopDevices : public ::testing::Test {
protected:
    void SetUp() override {
        root_.file("proc/self/mountinfo", kMountTable);
        root_.folder("sys/block/vda");
        root_.file("sys/block/loop0/loop/backing_file", "/images/a.sqsh\n");
        root_.file("sys/block/loop1/loop/backing_file", "/images/b.img\n");
        // A block device without loop/backing_file has no image attached, so loop2 must not appear
        // in the list.
        root_.folder("sys/block/loop2");
        // 5000 characters are more than the 4096 of PATH_MAX on Linux; the expected list has no
        // entry for loop3, not a shortened path.
        root_.file("sys/block/loop3/loop/backing_file", std::string(5000, 'x'));
        root_.file("sys/block/loop10/loop/backing_file", "/images/ten.sqsh\n");
        root_.file("sys/block/loopx/loop/backing_file", "/images/x\n");
    }
    orvel::test::TempFolder root_{"borrin-loops"};
};

TEST_F(LoopDevices, ListEachAttachedImageWithItsMounts) {
    const auto info = ReadDiskImageInfo(root_.path());
    ASSERT_TRUE(info);
    // An image has one entity for each of its mounts, so a.sqsh has two, while b.img, attached but
    // not mounted, keeps a single entity with the device alone.
    const Value expected = Dictionary{
        {"images",
         Value::Array{Image("/images/a.sqsh", {Entity("/dev/loop0", "/run/orvel/DiskImages/image-a b"),
                                               Entity("/dev/loop0", "/srv/again")}),
                      Image("/images/b.img", {Entity("/dev/loop1")}),
                      Image("/images/ten.sqsh", {Entity("/dev/loop10", "/media/ten")})}}};
    EXPECT_EQ(*info, expected) << info->description();

    // The table holds one mount point per image: a.sqsh is listed under its first mount and
    // /srv/again is dropped, and b.img has no mount to be listed under.
    EXPECT_EQ(MountedVolumeTable(*info), (Dictionary{{"/media/ten", "/images/ten.sqsh"},
                                                     {"/run/orvel/DiskImages/image-a b", "/images/a.sqsh"}}));
    // The device lookup does reach the second mount that the table above leaves out.
    EXPECT_EQ(DeviceMountedAt(*info, "/srv/again"), "/dev/loop0");
    EXPECT_EQ(DeviceMountedAt(*info, "/home"), std::nullopt) << "a mount of no loop device";
}

TEST_F(LoopDevices, UnreadableSourcesGiveNoList) {
    struct Case {
        const char* name;
        void (*spoil)(const fs::path& root);
    };
    // The second case replaces the whole table, as opening the stream empties the file, with a
    // line that lacks the " - " separator and the fields after it.
    const Case cases[] = {
        {"no mount table", [](const fs::path& root) { fs::remove(root / "proc/self/mountinfo"); }},
        {"a mount table without one well-formed line",
         [](const fs::path& root) { std::ofstream(root / "proc/self/mountinfo") << "30 1 7:0 / /m ro\n"; }},
        {"no block devices", [](const fs::path& root) { fs::remove_all(root / "sys/block"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case spoils a fresh copy, so the damage of one case can't be what makes the next
        // one fail.
        const orvel::test::TempFolder root{"borrin-loops"};
        fs::copy(root_.path(), root.path(), fs::copy_options::recursive);
        c.spoil(root.path());
        EXPECT_EQ(ReadDiskImageInfo(root.path()), std::nullopt);
    }
}

TEST(DiskImageInfo, TableSkipsEntriesOfAnotherShape) {
    struct Case {
        const char* name;
        Value info;
        Dictionary table;
    };
    // An entry of the wrong shape is passed over without an error and leaves the table empty. In
    // the last case the entity without a mount point is skipped and "/first" wins over "/second".
    const Case cases[] = {
        {"no images key", Dictionary{{"other", Value::Array{}}}, {}},
        {"images that are no array", Dictionary{{"images", "none"}}, {}},
        {"no dictionary at all", Value("images"), {}},
        {"an image that is no dictionary", Dictionary{{"images", Value::Array{Value(1)}}}, {}},
        {"no image path",
         Dictionary{{"images", Value::Array{Dictionary{
                                   {"system-entities", Value::Array{Entity("/dev/loop0", "/m")}}}}}},
         {}},
        {"an image path that is no string",
         Dictionary{{"images",
                     Value::Array{Dictionary{
                         {"image-path", 7}, {"system-entities", Value::Array{Entity("/dev/loop0", "/m")}}}}}},
         {}},
        {"no entities", Dictionary{{"images", Value::Array{Dictionary{{"image-path", "/i"}}}}}, {}},
        {"no entity with a mount point",
         Dictionary{{"images", Value::Array{Image("/i", {Entity("/dev/loop0"), Value(3)})}}},
         {}},
        {"the first mount point counts",
         Dictionary{{"images", Value::Array{Image("/i", {Entity("/dev/loop0"), Entity("/dev/loop0", "/first"),
                                                         Entity("/dev/loop0", "/second")})}}},
         {{"/first", "/i"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MountedVolumeTable(c.info), c.table);
    }
}

}  // namespace
}  // namespace borrin
