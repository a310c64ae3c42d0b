/*
 * Tests reading the system's mount table: turning its lines into mounts, sorting file system types
 * into pseudo and network kinds, and finding the table file below a given root. Parsing works on
 * text alone, so most cases need no files; the last test reads a prepared table and then that of
 * the running system.
 */
#include "orvel/mount_table.h"

#include <gtest/gtest.h>

#include <string>

#include "TempFolder.h"

namespace orvel {
namespace {

TEST(MountTable, LinesBecomeMountsAndMalformedOnesAreSkipped) {
  struct Case {
    const char* name;
    std::string line;
    std::vector<Mount> mounts;
  };
  // The " - " separator matters because the number of optional fields before it varies: type and
  // source are found after it. The final flag means read-only and is set by "ro" on either side,
  // as the second and third cases show. \040 is an octal escape for a space.
  const Case cases[] = {
      {"plain",
       "29 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro",
       {{"/", "ext4", "/dev/sda1", 8, 1, false}}},
      {"escaped point, no optional fields",
       "40 29 8:17 / /media/My\\040Card ro,nosuid - vfat /dev/sdb1 rw",
       {{"/media/My Card", "vfat", "/dev/sdb1", 8, 17, true}}},
      {"read-only by the file system",
       "41 29 0:50 / /srv rw master:3 - nfs4 host:/srv ro,vers=4.2",
       {{"/srv", "nfs4", "host:/srv", 0, 50, true}}},
      {"no separator", "42 29 8:2 / /x rw ext4 /dev/sda2 rw", {}},
      {"no source", "43 29 8:3 / /y rw - ext4", {}},
      {"device without colon", "44 29 83 / /z rw - ext4 /dev/sda3 rw", {}},
      {"device not numbers", "45 29 8:x / /z rw - ext4 /dev/sda3 rw", {}},
      {"too few fields", "46 29 8:4 /", {}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseMountTable(c.line), c.mounts) << c.name;
  // A bad line between two good ones costs only itself.
  EXPECT_EQ(parseMountTable(cases[0].line + "\n" + cases[3].line + "\n" + cases[1].line).size(), 2u);
}

TEST(MountTable, FileSystemKinds) {
  for (const char* type : {"proc", "sysfs", "cgroup2", "tracefs"})
    EXPECT_TRUE(isPseudoFileSystem(type)) << type;
  for (const char* type : {"nfs", "nfs4", "cifs", "fuse.sshfs", "fuse.gvfsd-fuse"})
    EXPECT_TRUE(isNetworkFileSystem(type)) << type;
  // An empty type belongs to neither kind, and neither does tmpfs, although no disk is behind it.
  for (const char* type : {"ext4", "vfat", "tmpfs", ""}) {
    EXPECT_FALSE(isPseudoFileSystem(type)) << type;
    EXPECT_FALSE(isNetworkFileSystem(type)) << type;
  }
}

TEST(MountTable, ReadsTheTableBelowARootOrThisSystems) {
  orvel::test::TempFolder root{"orvel-mounts"};
  root.file("proc/self/mountinfo", "29 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
  EXPECT_EQ(readMountTable(root.path()), (std::vector<Mount>{{"/", "ext4", "/dev/sda1", 8, 1, false}}));
  // A table that cannot be found reads as an empty list, not as an error.
  EXPECT_TRUE(readMountTable(root / "missing").empty());
  const auto own = readMountTable();
  EXPECT_TRUE(std::any_of(own.begin(), own.end(), [](const Mount& m) { return m.point == "/"; }));
}

}  // namespace
}  // namespace orvel
