/*
 * Tests a rename that reports EEXIST instead of replacing whatever bears the target name. Each
 * side is given as a folder descriptor and a name, and the result carries an errno value, the road
 * taken and a raced flag. The first test runs in an ordinary temporary folder; the others run once
 * per kind of disk, where Road() says which road to expect. The claim road is open only to callers
 * that pass a ClaimRoad, and the per-disk tests compare the folder's names afterwards so that a
 * leftover claim shows.
 */
#include "orvel/rename_without_replacing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FileText.h"
#include "MountedImage.h"
#include "TempFolder.h"
#include "orvel/unique_fd.h"

namespace orvel {
namespace {

namespace fs = std::filesystem;
using test::Disk;
using test::fileText;

// Directory order is unspecified, so the names are sorted to compare with lists written in
// alphabetical order.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RenameWithoutReplacing, NeverReplacesALinkOrAFolder) {
  test::TempFolder folder{"orvel-rename"};
  const UniqueFd fd(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  folder.file("new", "new");
  fs::create_symlink("/nonexistent", folder / "dangling");
  folder.folder("empty");
  const ClaimRoad claim;
  // An existence check that follows links would take "dangling" for a free name, and a plain
  // rename would replace it. For "empty" a plain rename of a file gives EISDIR, so EEXIST shows
  // that the name itself was found taken.
  for (const char* taken : {"dangling", "empty"}) {
    const RenameResult result = renameWithoutReplacing(fd.get(), "new", fd.get(), taken, &claim);
    EXPECT_EQ(result.error, EEXIST) << taken;
  }
  EXPECT_TRUE(fs::is_symlink(folder / "dangling"));
  EXPECT_TRUE(fs::is_directory(folder / "empty"));
  EXPECT_EQ(fileText(folder / "new"), "new");
}

class RenameWithoutReplacingOn : public test::OnEachDisk {
 protected:
  void SetUp() override {
    OnEachDisk::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so this one has to stop
    // by itself.
    if (HasFatalFailure()) return;
    path_ = Folder();
    folder_ = UniqueFd(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder_);
  }
  // The road a file takes where nothing bears the name.
  RenameRoad Road() const {
    // Any disk other than tmpfs is expected to take the claim road; a new kind that knows the flag
    // must be added here.
    return GetParam() == Disk::Tmpfs ? RenameRoad::NoReplaceFlag : RenameRoad::Claim;
  }

  // Both members stand for the same folder: the path serves the checks, the descriptor the calls
  // under test.
  fs::path path_;
  UniqueFd folder_;
};

TEST_P(RenameWithoutReplacingOn, NamesAFileOnlyWhereNothingBearsTheName) {
  { std::ofstream(path_ / "item") << "picture"; }
  { std::ofstream(path_ / "taken") << "older"; }
  // Made without a claiming name, so a refused item is still called "item" and the second call can
  // find it.
  const ClaimRoad claim;
  EXPECT_EQ(renameWithoutReplacing(folder_.get(), "item", folder_.get(), "taken", &claim).error, EEXIST);
  EXPECT_EQ(fileText(path_ / "taken"), "older");
  const RenameResult result = renameWithoutReplacing(folder_.get(), "item", folder_.get(), "free", &claim);
  EXPECT_EQ(result.error, 0);
  EXPECT_EQ(result.road, Road());
  EXPECT_FALSE(result.raced);
  EXPECT_EQ(fileText(path_ / "free"), "picture");
  EXPECT_EQ(namesIn(path_), (std::vector<std::string>{"free", "taken"}))
      << "no claim and no second name left";
}

TEST_P(RenameWithoutReplacingOn, MovesAFolderIntoAnother) {
  fs::create_directories(path_ / "album/inside");
  { std::ofstream(path_ / "album/inside/picture") << "picture"; }
  fs::create_directory(path_ / "into");
  const UniqueFd into(::open((path_ / "into").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const ClaimRoad claim;
  // The name "album" is taken in the source folder but free in the target, so only the target
  // descriptor may decide whether it is taken.
  const RenameResult result = renameWithoutReplacing(folder_.get(), "album", into.get(), "album", &claim);
  if (GetParam() == Disk::Fat) {
    // FUSE's FAT renames no folder over another, not even an empty one: the claim goes again.
    EXPECT_EQ(result.error, EPERM);
    EXPECT_EQ(namesIn(path_), (std::vector<std::string>{"album", "into"}));
    EXPECT_TRUE(fs::is_empty(path_ / "into"));
    return;
  }
  EXPECT_EQ(result.error, 0);
  EXPECT_FALSE(result.raced);
  EXPECT_EQ(fileText(path_ / "into/album/inside/picture"), "picture");
  EXPECT_EQ(namesIn(path_), (std::vector<std::string>{"into"}));
}

// A caller whose sweep cannot find a claim a kill left asks for none: where the file system knows
// neither call, nothing changes.
TEST_P(RenameWithoutReplacingOn, TakesNoClaimUnlessAskedTo) {
  { std::ofstream(path_ / "item") << "picture"; }
  // With no ClaimRoad passed, a disk that lacks the flag has to report EOPNOTSUPP and keep "item"
  // in place.
  const RenameResult result = renameWithoutReplacing(folder_.get(), "item", folder_.get(), "free");
  if (Road() == RenameRoad::Claim) {
    EXPECT_EQ(result.error, EOPNOTSUPP);
    EXPECT_EQ(namesIn(path_), (std::vector<std::string>{"item"}));
  } else {
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(namesIn(path_), (std::vector<std::string>{"free"}));
  }
}

// The item takes the caller's claiming name before it claims, so that a kill in between leaves
// what the caller's sweep recognises; a refused claim leaves it under that name.
TEST_P(RenameWithoutReplacingOn, TakesTheClaimingNameOnlyOnTheClaimRoad) {
  { std::ofstream(path_ / "item") << "picture"; }
  { std::ofstream(path_ / "taken") << "older"; }
  const ClaimRoad claim{"item-claiming"};
  const RenameResult refused = renameWithoutReplacing(folder_.get(), "item", folder_.get(), "taken", &claim);
  EXPECT_EQ(refused.error, EEXIST);
  // The road reported with the refusal tells which name the item bears now: the flag road never
  // renamed it, the claim road did.
  const std::string left = refused.road == RenameRoad::Claim ? "item-claiming" : "item";
  EXPECT_EQ(namesIn(path_), (std::vector<std::string>{left, "taken"}));
  // On the claim road the source already bears the claiming name here, so a retry after a refusal
  // must work from that state too.
  const RenameResult placed = renameWithoutReplacing(folder_.get(), left, folder_.get(), "free", &claim);
  EXPECT_EQ(placed.error, 0);
  EXPECT_EQ(placed.road, Road());
  EXPECT_EQ(fileText(path_ / "free"), "picture");
  EXPECT_EQ(namesIn(path_), (std::vector<std::string>{"free", "taken"}));
}

INSTANTIATE_TEST_SUITE_P(Disks, RenameWithoutReplacingOn, test::kEachDisk, test::diskName);

}  // namespace
}  // namespace orvel
