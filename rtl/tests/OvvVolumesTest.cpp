/*
 * Checks how volumes are classed by drive type, how an unreadable volume counts for free space,
 * and how the process lock behaves. The drive type tests write a small mount table and sysfs tree
 * into a temporary folder and hand its root to the classifier, so the machine's own mounts play no
 * part there. Mount and Device calls for one volume must use the same major and minor numbers. The
 * lock tests share one lock, so each must leave it as often as it entered.
 */
#include <OvbKestonRTL/COvvFileHandle.h>
#include <OvbKestonRTL/OvvResultCodes.h>
#include <OvbKestonRTL/OvvVolumes.h>

#include "DriveType.h"
#include "FreeSpace.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace {

namespace fs = std::filesystem;
using ovvtest::TempFolder;

// A fixture tree of a mount table and sysfs entries, as this system lays them out.
class DriveTree {
public:
    explicit DriveTree(const TempFolder& folder) : m_root(folder.MakeFolder("root")) {
        fs::create_directories(m_root + "/proc/self");
        fs::create_directories(m_root + "/sys/dev/block");
    }
    const std::string& Root() const { return m_root; }

    // Appends one line in mountinfo form, such as "40 1 8:1 / / rw shared:1 - ext4 /dev/sda1 rw".
    // Append mode keeps the earlier mounts, and the options appear twice because the format has
    // them once for the mount and once for the file system.
    void Mount(const std::string& numbers, const std::string& point, const std::string& type,
               const std::string& source, const std::string& options = "rw") {
        std::ofstream(m_root + "/proc/self/mountinfo", std::ios::app)
            << "40 1 " << numbers << " / " << point << " " << options << " shared:1 - " << type << " "
            << source << " " << options << "\n";
    }
    // A block device under a device path; a partition lies in its disk's folder.
    void Device(const std::string& numbers, const std::string& devicePath,
                const std::map<std::string, std::string>& files) {
        const std::string folder = m_root + "/sys/devices/" + devicePath;
        fs::create_directories(folder);
        for (const auto& [name, content] : files) {
            // A name may hold a folder, as in "device/type", so its parent must exist before the
            // stream can create the file.
            fs::create_directories(fs::path(folder + "/" + name).parent_path());
            std::ofstream(folder + "/" + name) << content << "\n";
        }
        // Sysfs links each device's numbers, such as 8:17, to its real folder. The link matters
        // because the parent of sdb1 is sdb, where the disk's removable file lies. Linking the
        // same numbers twice throws.
        fs::create_symlink(folder, m_root + "/sys/dev/block/" + numbers);
    }

private:
    std::string m_root;
};

TEST(OvvDriveType, ClassesFromMountsAndDevices) {
    TempFolder folder;
    DriveTree tree(folder);
    tree.Mount("8:1", "/", "ext4", "/dev/sda1");
    tree.Device("8:0", "pci0000:00/ata1/host0/block/sda", {{"removable", "0"}, {"ro", "0"}});
    tree.Device("8:1", "pci0000:00/ata1/host0/block/sda/sda1", {{"partition", "1"}, {"ro", "0"}});
    tree.Mount("11:0", "/media/cd", "iso9660", "/dev/sr0", "ro");
    tree.Mount("11:1", "/media/dvd", "udf", "/dev/sr1", "ro");
    tree.Mount("11:2", "/media/disc", "ext2", "/dev/sr2");
    // The file system is ext2, so unlike the two mounts above, the optical class cannot come from
    // its type; the fixture gives device/type instead.
    tree.Device("11:2", "pci0000:00/ata2/host1/block/sr2", {{"device/type", "5"}});
    tree.Mount("0:50", "/net/share", "nfs4", "server:/share");
    tree.Mount("0:51", "/net/smb", "cifs", "//server/pics");
    tree.Mount("8:17", "/media/stick", "vfat", "/dev/sdb1");
    tree.Device("8:16", "pci0000:00/usb1/1-1/host2/block/sdb", {{"removable", "1"}, {"ro", "0"}});
    tree.Device("8:17", "pci0000:00/usb1/1-1/host2/block/sdb/sdb1", {{"partition", "1"}, {"ro", "0"}});
    tree.Mount("8:33", "/media/locked", "vfat", "/dev/sdc1");
    tree.Device("8:32", "pci0000:00/usb1/1-2/host3/block/sdc", {{"removable", "1"}, {"ro", "1"}});
    tree.Device("8:33", "pci0000:00/usb1/1-2/host3/block/sdc/sdc1", {{"partition", "1"}, {"ro", "1"}});
    tree.Mount("8:49", "/media/card", "exfat", "/dev/sdd1", "ro");
    // The device is writable and only the mount is read-only, yet the card counts as locked. Its
    // disk folder has no removable file, so that class needs other evidence, such as the usb part
    // of the path.
    tree.Device("8:49", "pci0000:00/usb2/2-1/host4/block/sdd/sdd1", {{"partition", "1"}, {"ro", "0"}});
    tree.Mount("179:1", "/media/sd", "vfat", "/dev/mmcblk0p1");
    tree.Device("179:0", "platform/mmc0/block/mmcblk0", {{"removable", "1"}, {"ro", "0"}});
    tree.Device("179:1", "platform/mmc0/block/mmcblk0/mmcblk0p1", {{"partition", "1"}});
    tree.Mount("0:30", "/tmp", "tmpfs", "tmpfs");

    const struct {
        unsigned int major, minor;
        unsigned int expected;
    } cases[] = {
        {8, 1, kOvvDriveFixed},       {11, 0, kOvvDriveOptical},         {11, 1, kOvvDriveOptical},
        {11, 2, kOvvDriveOptical},    {0, 50, kOvvDriveNetwork},         {0, 51, kOvvDriveNetwork},
        {8, 17, kOvvDriveRemovable},  {8, 33, kOvvDriveRemovableLocked}, {8, 49, kOvvDriveRemovableLocked},
        {179, 1, kOvvDriveRemovable}, {0, 30, kOvvDriveFixed},           {9, 9, kOvvDriveFixed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ovv::ClassifyDevice(tree.Root(), c.major, c.minor), c.expected)
            << c.major << ":" << c.minor;
    }
    EXPECT_EQ(ovv::ClassifyDevice(folder / "no-such-root", 8, 1), kOvvDriveFixed);
}

TEST(OvvDriveType, EachVolumeIsClassifiedOnce) {
    TempFolder folder;
    DriveTree tree(folder);
    tree.Mount("8:17", "/media/stick", "vfat", "/dev/sdb1");
    tree.Device("8:17", "pci0000:00/usb1/1-1/host2/block/sdb/sdb1", {{"partition", "1"}, {"ro", "0"}});
    ovv::DriveTypes types(tree.Root());
    EXPECT_EQ(types.OfVolume(-31001, 8, 17), kOvvDriveRemovable);
    // The stick is locked afterwards: the volume keeps its first class.
    std::ofstream(tree.Root() + "/sys/dev/block/8:17/ro") << "1\n";
    EXPECT_EQ(types.OfVolume(-31001, 8, 17), kOvvDriveRemovable);
    // Classifying afresh sees the new ro value, which proves that the unchanged answer above came
    // from the record kept under volume -31001.
    EXPECT_EQ(ovv::ClassifyDevice(tree.Root(), 8, 17), kOvvDriveRemovableLocked);

    // An item that does not exist has no volume: fixed, and nothing is recorded.
    COvvFileHandle missing;
    EXPECT_EQ(missing.GetDriveType(), kOvvDriveFixed);
}

TEST(OvvDriveType, VolumeMissingFromTheMountTableIsNotRecorded) {
    TempFolder folder;
    DriveTree tree(folder);
    ovv::DriveTypes types(tree.Root());
    EXPECT_EQ(types.OfVolume(-31002, 8, 33), kOvvDriveFixed);
    unsigned int known = 0;
    // Fixed was only a fallback here, so it must not be kept; otherwise the later mount would go
    // unseen.
    EXPECT_FALSE(types.Known(-31002, &known));
    // Mounted afterwards: the next query classifies it.
    tree.Mount("8:33", "/media/locked", "vfat", "/dev/sdc1");
    tree.Device("8:33", "pci0000:00/usb1/1-2/host3/block/sdc/sdc1", {{"partition", "1"}, {"ro", "1"}});
    EXPECT_EQ(types.OfVolume(-31002, 8, 33), kOvvDriveRemovableLocked);
    EXPECT_TRUE(types.Known(-31002, &known));
    EXPECT_EQ(known, kOvvDriveRemovableLocked);
}

TEST(OvvFreeSpace, UnreadableVolumeIsNotShort) {
    EXPECT_FALSE(ovv::HasLittleFreeSpace("/no/such/folder"));
    EXPECT_FALSE(ovv::HasLittleFreeSpace(""));
}

TEST(OvvProcessLock, OnlyLock256) {
    const int numbers[] = {255, 0, 257, -256};
    for (int number : numbers) {
        EXPECT_EQ(OvvMacEnterLock(number), kOvvNotSupported);
        EXPECT_EQ(OvvMacLeaveLock(number), kOvvNotSupported);
    }
}

TEST(OvvProcessLock, LeavingWithoutHoldingIsAnError) {
    EXPECT_EQ(OvvMacLeaveLock(kOvvProcessLock), kOvvInvalid);
    ASSERT_EQ(OvvMacEnterLock(kOvvProcessLock), kOvvSuccess);
    unsigned int otherThreadLeave = 0;
    // Joining before the check orders the thread's write before the read, so a plain variable is
    // enough. The refused leave must not release the main thread's hold, which the next leave
    // confirms by succeeding.
    std::thread([&] { otherThreadLeave = OvvMacLeaveLock(kOvvProcessLock); }).join();
    EXPECT_EQ(otherThreadLeave, kOvvInvalid);
    EXPECT_EQ(OvvMacLeaveLock(kOvvProcessLock), kOvvSuccess);
    EXPECT_EQ(OvvMacLeaveLock(kOvvProcessLock), kOvvInvalid);
}

TEST(OvvProcessLock, HolderMayEnterAgainAndOthersWait) {
    ASSERT_EQ(OvvMacEnterLock(kOvvProcessLock), kOvvSuccess);
    ASSERT_EQ(OvvMacEnterLock(kOvvProcessLock), kOvvSuccess);
    std::atomic<bool> entered{false};
    // From here on the checks are EXPECT rather than ASSERT: returning early would destroy a
    // joinable thread and end the program.
    std::thread other([&] {
        OvvMacEnterLock(kOvvProcessLock);
        entered = true;
        OvvMacLeaveLock(kOvvProcessLock);
    });
    EXPECT_EQ(OvvMacLeaveLock(kOvvProcessLock), kOvvSuccess);
    EXPECT_FALSE(entered.load());  // still held once
    EXPECT_EQ(OvvMacLeaveLock(kOvvProcessLock), kOvvSuccess);
    // The other thread can finish only after the second leave gives up the last hold, so joining
    // any earlier would wait forever.
    other.join();
    EXPECT_TRUE(entered.load());
}

}  // namespace
