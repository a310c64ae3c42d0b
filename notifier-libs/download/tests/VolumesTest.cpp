/*
 * Checks the volume queries against a made-up mount table, then against the running system's own.
 * The fixture writes the table and two removable flags into a temporary folder, and a VolumeTable
 * given that folder as its root answers from them instead of from the real machine. The parser is
 * also called on the text alone. A last test covers undeletable paths and file dates, using files
 * in the same folder.
 */
#include "Kondra/Volumes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "TempFolder.h"

namespace kondra {
namespace {

namespace fs = std::filesystem;

// A machine with a root disk, a USB stick, a server share and the kernel's own file systems.
constexpr const char* kMountInfo =
    "22 1 0:21 / /proc rw,nosuid shared:12 - proc proc rw\n"
    "25 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "30 25 8:17 / /media/user/My\\040Stick rw,nosuid shared:20 - vfat /dev/sdb1 rw\n"
    "31 25 0:50 / /mnt/share rw - cifs //server/share rw\n"
    "32 25 8:2 / /home rw master:1 - ext4 /dev/sda2 rw\n"
    "garbage line\n"
    "33 25 x:y / /bad rw - ext4 /dev/x rw\n"
    "34 25 0:22 / /sys rw - sysfs sysfs rw\n";

class VolumesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root.file("proc/self/mountinfo", kMountInfo);
        m_root.file("sys/dev/block/8:17/removable", "1\n");
        // Device 8:1, the root disk, gets no flag file at all, so "/" tests a missing flag while
        // /home tests a flag of 0.
        m_root.file("sys/dev/block/8:2/removable", "0\n");
    }
    orvel::test::TempFolder m_root{"kondra-volumes"};
};

TEST_F(VolumesTest, TheTableListsVolumesOnly) {
    const auto entries = ParseMountTable(kMountInfo);
    // Four of the eight rows survive: proc and sysfs are kernel file systems, "garbage line" has
    // no fields to read, and x:y is no device number.
    ASSERT_EQ(entries.size(), 4u);
    // The table writes a space as octal \040, which must come back decoded.
    EXPECT_EQ(entries[1].point, "/media/user/My Stick");
    EXPECT_EQ(entries[1].major, 8u);
    EXPECT_EQ(entries[1].minor, 17u);
    EXPECT_EQ(entries[2].type, "cifs");
    EXPECT_TRUE(ParseMountTable("").empty());
}

TEST_F(VolumesTest, QuestionsAboutVolumeRoots) {
    const VolumeTable table(m_root.path().string());
    EXPECT_EQ(table.VolumePaths(),
              (std::vector<std::string>{"/", "/media/user/My Stick", "/mnt/share", "/home"}));
    // An unreadable table gives no value, which differs from an empty list.
    EXPECT_FALSE(VolumeTable("/nonexistent-root").VolumePaths());
    struct Case {
        std::string path;
        bool volume, network, unmountable;
    } const cases[] = {
        {"/", true, false, false},        {"/media/user/My Stick", true, false, true},
        {"/mnt/share", true, true, true}, {"/home", true, false, false},
        {"/mnt", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(table.IsVolume(c.path), c.volume) << c.path;
        EXPECT_EQ(table.IsNetworkVolume(c.path), c.network) << c.path;
        EXPECT_EQ(table.IsUnmountableVolume(c.path), c.unmountable) << c.path;
    }
    // The deepest mount point above the path wins; /mnt/other lies under no mount but "/".
    EXPECT_EQ(table.VolumePath("/mnt/share/docs/a.txt"), "/mnt/share");
    EXPECT_EQ(table.VolumePath("/mnt/other"), "/");
    EXPECT_FALSE(table.UnmountVolume("/mnt/share"));
}

// The kernel's table reports no size; read as a small file it came out empty, and this system
// had no volumes at all.
TEST_F(VolumesTest, ThisSystemsTableHasItsRootVolume) {
    const VolumeTable table;
    const auto roots = table.VolumePaths();
    // Stops the test here, since the next line dereferences the result.
    ASSERT_TRUE(roots);
    EXPECT_NE(std::find(roots->begin(), roots->end(), "/"), roots->end());
    EXPECT_TRUE(table.IsVolume("/"));
    EXPECT_TRUE(table.VolumePath(m_root.path().string()));
}

TEST_F(VolumesTest, UndeletablePathsAndDates) {
    const auto defaults = DefaultUndeletablePaths();
    EXPECT_EQ(defaults.size(), 12u);
    const fs::path file = m_root.file("keep.txt", "x");
    EXPECT_FALSE(IsUndeletable(file.string()));
    RegisterUndeletablePaths({file.string()});
    EXPECT_TRUE(IsUndeletable(file.string()));
    // A path that does not exist counts as undeletable without being registered.
    EXPECT_TRUE(IsUndeletable((m_root / "missing").string()));
    ASSERT_TRUE(ModificationDate(file.string()));
    EXPECT_GT(*ModificationDate(file.string()), 1.0e9);
    EXPECT_FALSE(ModificationDate((m_root / "missing").string()));
    EXPECT_FALSE(CreationDate((m_root / "missing").string()));
}

}  // namespace
}  // namespace kondra
