/*
 * Exercises the ways of naming a file system item and the data attached to it, on real files in
 * temporary folders. References and alias records both keep an item's identity beside its path: a
 * reference fails once another item is at the path, while an alias looks for the recorded item
 * first and falls back to the path. Specifications name an item by volume, parent folder and name.
 * The other tests cover the locked flag, Finder information, the resource fork and the byte form
 * of alias records.
 */
#include "orvel/file_items.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>

#include "TempFolder.h"

namespace orvel {
namespace {
namespace fs = std::filesystem;

TEST(FileItems, AReferenceNamesTheItemThroughLinksAndOnlyWhileItIsThere) {
  orvel::test::TempFolder folder{"orvel-items"};
  const auto file = folder.file("a.txt", "a");
  fs::create_symlink(file, folder / "link");
  // The reference is taken through the link but holds the file's own path and inode, so later
  // checks do not depend on the link.
  const auto reference = referenceTo((folder / "link").string());
  ASSERT_TRUE(reference);
  EXPECT_EQ(reference->path, file.string());
  struct stat status {};
  ASSERT_EQ(stat(file.c_str(), &status), 0);
  EXPECT_EQ(reference->inode, status.st_ino);
  EXPECT_TRUE(statOf(*reference));

  // Another item renamed over the path is not the referenced one.
  fs::rename(folder.file("b.txt", "b"), file);
  // The path exists, but it now leads to the inode of b.txt, and the comparison with the stored
  // inode fails.
  EXPECT_FALSE(statOf(*reference));
  fs::remove(file);
  EXPECT_FALSE(statOf(*reference));

  int error = 0;
  EXPECT_FALSE(referenceTo(file.string(), &error));
  EXPECT_EQ(error, ENOENT);
  // An empty path is reported as a bad argument, not as a missing item.
  EXPECT_FALSE(referenceTo("", &error));
  EXPECT_EQ(error, EINVAL);
}

TEST(FileItems, ASpecificationHoldsVolumeParentAndANameOfAtMost63Bytes) {
  orvel::test::TempFolder folder{"orvel-items"};
  const auto file = folder.file("photo.jpg", "x");
  struct stat fileStatus {
  }, folderStatus{};
  ASSERT_EQ(stat(file.c_str(), &fileStatus), 0);
  ASSERT_EQ(stat(folder.path().c_str(), &folderStatus), 0);
  const auto spec = specificationOf(file.string());
  ASSERT_TRUE(spec);
  EXPECT_EQ(*spec, (FileSpecification{volumeNumberOf(fileStatus.st_dev),
                                      static_cast<std::int32_t>(folderStatus.st_ino), "photo.jpg"}));
  // The root has no name within a parent, so its specification uses "/" as the name.
  EXPECT_EQ(specificationOf("/")->name, "/");

  // These two lines pin the limit: a name of 63 bytes fits, one of 64 gives no specification
  // instead of a shortened name.
  EXPECT_TRUE(specificationOf(folder.file(std::string(63, 'n')).string()));
  EXPECT_FALSE(specificationOf(folder.file(std::string(64, 'n')).string()));
  EXPECT_FALSE(specificationOf((folder / "missing").string()));
}

TEST(FileItems, EachDeviceKeepsOneVolumeNumber) {
  // Only the numbers matter here, so the devices need not exist. Volume numbers are negative, and
  // asking again for a device must give the same one.
  const dev_t first = makedev(250, 1), second = makedev(250, 2);
  const auto number = volumeNumberOf(first);
  EXPECT_LT(number, 0);
  EXPECT_EQ(volumeNumberOf(first), number);
  EXPECT_NE(volumeNumberOf(second), number);
}

TEST(FileItems, TheLockedFlagIsSetAndCleared) {
  orvel::test::TempFolder folder{"orvel-items"};
  const auto file = folder.file("a.txt", "a").string();
  EXPECT_FALSE(isLocked(file));
  EXPECT_EQ(setLocked(file, false), 0) << "clearing an unlocked item changes nothing";
  ASSERT_EQ(setLocked(file, true), 0);
  EXPECT_TRUE(isLocked(file));
  EXPECT_EQ(setLocked(file, false), 0);
  EXPECT_FALSE(isLocked(file));
  // The result is the error number itself, with 0 for success, so callers need not read errno.
  EXPECT_EQ(setLocked((folder / "missing").string(), true), ENOENT);
}

TEST(FileItems, FinderInfoAndForkLiveOnTheItemAndNeverThroughALink) {
  orvel::test::TempFolder folder{"orvel-items"};
  const auto file = folder.file("a.txt", "a").string();
  fs::create_symlink(file, folder / "link");
  const std::string link = (folder / "link").string();
  EXPECT_FALSE(readFinderInfo(file)) << "an item without Finder information has none";
  FinderInfo info{};
  info[0] = 'T';
  info[9] = 12;
  ASSERT_TRUE(writeFinderInfo(file, info));
  EXPECT_EQ(readFinderInfo(file), info);
  EXPECT_FALSE(readFinderInfo(link)) << "the link itself carries none";
  EXPECT_FALSE(writeFinderInfo(link, info));

  // An item without a fork reads as an empty one, and writing an empty fork leads back to that
  // state. Only a failure, such as the missing item below, gives no value.
  EXPECT_EQ(readResourceFork(file), std::vector<std::uint8_t>{});
  const std::vector<std::uint8_t> fork{1, 2, 3};
  ASSERT_TRUE(writeResourceFork(file, fork));
  EXPECT_EQ(readResourceFork(file), fork);
  ASSERT_TRUE(writeResourceFork(file, {}));
  EXPECT_EQ(readResourceFork(file), std::vector<std::uint8_t>{});
  EXPECT_FALSE(readResourceFork((folder / "missing").string()));
}

TEST(FileItems, AnAliasRecordRoundTripsAndResolvesWhileThePathExists) {
  orvel::test::TempFolder folder{"orvel-items"};
  const auto file = folder.file("a.txt", "a").string();
  const auto record = aliasRecordOf(file);
  ASSERT_TRUE(record);
  const auto bytes = aliasRecordBytes(*record);
  EXPECT_EQ(aliasRecordFromBytes(bytes), record);
  EXPECT_EQ(resolveAlias(*record), file);
  // The birth sits in bytes 20 to 27, as the last test shows, so 27 bytes cut it one short; 3
  // bytes end before the format digit at index 3, and the last cut drops a single byte from the
  // end.
  for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{27}, bytes.size() - 1})
    EXPECT_FALSE(aliasRecordFromBytes(std::span(bytes).first(cut))) << cut;
  // Bytes left over after the record are refused too, so the length has to match exactly.
  auto longer = bytes;
  longer.push_back('x');
  EXPECT_FALSE(aliasRecordFromBytes(longer));
  fs::remove(file);
  EXPECT_FALSE(resolveAlias(*record));
  EXPECT_FALSE(aliasRecordOf(file));
}

// An alias finds its item where it went, and the item's place only when the item is nowhere
// near: another item put at the place is not taken for the one recorded.
TEST(FileItems, AnAliasResolvesByItsItemsIdentityFirstAndItsPathAfter) {
  struct Case {
    const char* name;
    void (*change)(const fs::path& folder);  // the item was "in/a.txt"
    // Relative to the test's folder; nullopt means that the alias must not resolve at all.
    std::optional<const char*> resolvesTo;
    bool withIdentity = true;
  } const cases[] = {
      {"left in place", [](const fs::path&) {}, "in/a.txt"},
      {"renamed in its folder", [](const fs::path& f) { fs::rename(f / "in/a.txt", f / "in/b.txt"); },
       "in/b.txt"},
      {"moved into a folder beside",
       [](const fs::path& f) {
         fs::create_directories(f / "out/deeper");
         fs::rename(f / "in/a.txt", f / "out/deeper/a.txt");
       },
       "out/deeper/a.txt"},
      {"replaced, kept elsewhere",
       [](const fs::path& f) {
         // The recorded item has to move away first: opening a.txt for writing while it is still
         // there would change its content and keep its identity.
         fs::rename(f / "in/a.txt", f / "kept.txt");
         std::ofstream(f / "in/a.txt") << "newcomer";
       },
       "kept.txt"},
      {"replaced, gone",
       [](const fs::path& f) {
         // The newcomer may be given the freed inode number or another one; the expected path is
         // the same either way.
         fs::remove(f / "in/a.txt");
         std::ofstream(f / "in/a.txt") << "newcomer";
       },
       "in/a.txt"},
      {"gone", [](const fs::path& f) { fs::remove(f / "in/a.txt"); }, std::nullopt},
      {"recorded without identity, replaced",
       [](const fs::path& f) {
         fs::rename(f / "in/a.txt", f / "kept.txt");
         std::ofstream(f / "in/a.txt") << "newcomer";
       },
       "in/a.txt", false},
  };
  for (const auto& c : cases) {
    orvel::test::TempFolder folder{"orvel-alias"};
    // Resolved paths are compared as text, so links in the temporary folder's own path are removed
    // first.
    const fs::path root = fs::canonical(folder.path());
    folder.file("in/a.txt", "a");
    auto record = aliasRecordOf((root / "in/a.txt").string());
    ASSERT_TRUE(record) << c.name;
    // Zero device and inode mark a record without identity. Only the path is left to go by, so the
    // newcomer at in/a.txt is accepted although the old item still exists as kept.txt.
    if (!c.withIdentity) record->device = record->inode = 0;
    c.change(root);
    const auto resolved = resolveAlias(*record);
    if (c.resolvesTo) {
      EXPECT_EQ(resolved, (root / *c.resolvesTo).string()) << c.name;
    } else {
      EXPECT_EQ(resolved, std::nullopt) << c.name;
    }
  }
}

// File systems give a freed inode number to the next new item: by its birth, that item is not
// taken for the recorded one. A record stored without a birth still reads.
TEST(FileItems, AnInodeNumberGivenToANewItemNamesNoLongerTheAliasedOne) {
  orvel::test::TempFolder folder{"orvel-alias"};
  const auto file = folder.file("new.txt", "n");
  auto record = aliasRecordOf(file.string());
  ASSERT_TRUE(record);
  ASSERT_NE(record->birth, 0u) << "the tests' file system keeps births";
  // Device and inode still match new.txt, but the path now leads nowhere. With the birth off by
  // one the identity must fail as well, and no fallback can hide a wrong match.
  record->path = (fs::canonical(folder.path()) / "gone.txt").string();
  record->birth += 1;
  EXPECT_EQ(resolveAlias(*record), std::nullopt);

  record->birth = 0;
  // Builds the older form from the current one: the digit at index 3 becomes '1' and the eight
  // bytes of the birth are cut out. Reading it must give birth 0, which is why the record's birth
  // is zeroed first.
  auto bytes = aliasRecordBytes(*record);
  bytes[3] = '1';
  bytes.erase(bytes.begin() + 20, bytes.begin() + 28);
  EXPECT_EQ(aliasRecordFromBytes(bytes), record);
}

}  // namespace
}  // namespace orvel
