/*
 * Checks removeTreeAt, which removes one named entry from a folder held open and returns 0 or an
 * errno value. Each case builds a small tree in work/, removes "item", then compares both the
 * result and what is left; outside/keep stands next to it as the thing links point at and must
 * survive. The fixture needs root, as it gives folders to the user nobody, acts as that user and
 * mounts file systems. Every case gets a folder of its own, so leftovers of one cannot disturb the
 * next.
 */
#include "orvel/remove_tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "TempFolder.h"
#include "orvel/fs_identity.h"
#include "orvel/unique_fd.h"
#include "orvel/users.h"

namespace orvel {
namespace {
namespace fs = std::filesystem;

// O_EXCL keeps a case from reusing an existing entry or opening through a link, and the temporary
// closes the descriptor at once.
void makeFile(const fs::path& path) {
  UniqueFd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
}
// The umask cuts down the mode given to mkdir, so chmod sets the wanted one exactly.
void makeFolder(const fs::path& path, mode_t mode = 0755) {
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}
void makeLink(const fs::path& path, const fs::path& target) {
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
}

// Everything below `folder`, by relative path, never through a link.
std::set<std::string> entriesBelow(const fs::path& folder) {
  std::set<std::string> found;
  std::error_code error;
  // Links are listed but not entered, which is the iterator's default. Errors go into the code,
  // which ends the loop rather than throwing.
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    found.insert(it->path().lexically_relative(folder).string());
  }
  return found;
}

int removeItemOf(const fs::path& work, const RemoveTreeOptions& options, std::string_view name = "item") {
  const UniqueFd folder(open(work.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return removeTreeAt(folder.get(), name, options);
}

class RemoveTreeAtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nobody_ = userAccountByName("nobody");
    ASSERT_TRUE(nobody_);
    ASSERT_EQ(geteuid(), 0u) << "the cases as a folder's owner act as nobody";
    // nobody has to pass through the temporary folder to reach its case folder.
    chmod(temp_.path().c_str(), 0755);
  }
  // A fresh case folder owned by `owner`: work/ for the item, outside/keep for links to reach.
  fs::path caseFolder(const std::string& name, uid_t owner) {
    const fs::path folder = temp_.path() / name;
    makeFolder(folder);
    makeFolder(folder / "work");
    makeFolder(folder / "outside");
    makeFile(folder / "outside" / "keep");
    for (const auto& entry : {folder, folder / "work", folder / "outside", folder / "outside" / "keep"})
      EXPECT_EQ(lchown(entry.c_str(), owner, owner == 0 ? 0 : nobody_->gid), 0);
    return folder;
  }
  test::TempFolder temp_{"orvel-remove-tree"};
  std::optional<UserAccount> nobody_;
};

TEST_F(RemoveTreeAtTest, RemovesWhatItMayAndNeverReachesThroughALink) {
  using Build = std::function<void(const fs::path& work)>;
  const struct {
    const char* name;
    Build build;
    RemoveTreeOptions options;
    // Root is not held back by permission bits, so cases that expect EACCES must run as the owner.
    bool asOwner;  // as the owner of everything (nobody) rather than root
    int result;
    std::set<std::string> left;  // below work/
  } cases[] = {
      {"a file", [](const fs::path& w) { makeFile(w / "item"); }, {}, false, 0, {}},
      {"a folder with files, folders and links",
       [](const fs::path& w) {
         makeFolder(w / "item");
         makeFile(w / "item" / "a");
         makeFolder(w / "item" / "sub");
         makeFile(w / "item" / "sub" / "b");
         makeLink(w / "item" / "sub" / "to-outside", w / ".." / "outside");
         makeLink(w / "item" / "to-keep", w / ".." / "outside" / "keep");
       },
       {},
       false,
       0,
       {}},
      {"a link in place of the folder",
       [](const fs::path& w) { makeLink(w / "item", w / ".." / "outside"); },
       {},
       false,
       0,
       {}},
      {"a dangling link", [](const fs::path& w) { makeLink(w / "item", w / "nowhere"); }, {}, false, 0, {}},
      {"no such entry", [](const fs::path&) {}, {}, false, ENOENT, {}},
      {"a folder its owner may not write",
       [](const fs::path& w) {
         makeFolder(w / "item");
         makeFile(w / "item" / "a");
         // Set only after the file is made, as nothing can be created here afterwards. 0500 still
         // lets the owner list and enter, but removing "a" needs write permission on the folder,
         // so the whole tree stays.
         chmod((w / "item").c_str(), 0500);
       },
       {},
       true,
       EACCES,
       {"item", "item/a"}},
      {"a folder its owner may not write, opened up",
       [](const fs::path& w) {
         makeFolder(w / "item");
         makeFolder(w / "item" / "inner");
         makeFile(w / "item" / "inner" / "a");
         // 0400 allows listing but not entering, and 0500 on the item allows no removal, so both
         // folders need their modes changed before anything can go.
         chmod((w / "item" / "inner").c_str(), 0400);
         chmod((w / "item").c_str(), 0500);
       },
       {.openUpFolders = true},
       true,
       0,
       {}},
      {"an unreadable folder inside, going on past it",
       [](const fs::path& w) {
         makeFolder(w / "item");
         makeFile(w / "item" / "a");
         makeFolder(w / "item" / "locked", 0755);
         makeFile(w / "item" / "locked" / "b");
         makeFile(w / "item" / "z");
         // Mode 0 keeps the folder from even being read, and it stays with its file although
         // openUpFolders is set. keepGoing still removes "a" and "z", the item stays because it is
         // not empty, and EACCES is returned despite the later successes.
         chmod((w / "item" / "locked").c_str(), 0);
       },
       {.openUpFolders = true, .keepGoing = true},
       true,
       EACCES,
       {"item", "item/locked", "item/locked/b"}},
      {"a tree deeper than the limit",
       [](const fs::path& w) {
         fs::path deep = w / "item";
         // Makes kMaxRemoveDepth + 2 folders: the item itself and kMaxRemoveDepth + 1 nested below
         // it.
         for (int depth = 0; depth <= kMaxRemoveDepth + 1; ++depth, deep /= "d") makeFolder(deep);
       },
       {},
       false,
       ELOOP,
       {"item"}},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uid_t owner = c.asOwner ? nobody_->uid : 0;
    const fs::path folder = caseFolder("case" + std::to_string(++number), owner);
    int result = -1;
    {
      // Covers building as well as removing, so the tree belongs to nobody. It ends at the brace
      // below, and the check afterwards runs as root, which can list the locked folder and see
      // item/locked/b.
      std::optional<FsIdentityScope> identity;
      if (c.asOwner) identity.emplace(*nobody_);
      c.build(folder / "work");
      result = removeItemOf(folder / "work", c.options);
    }
    EXPECT_EQ(result, c.result);
    std::set<std::string> left = entriesBelow(folder / "work");
    // The deep case leaves its whole chain; only its top is named.
    std::erase_if(left, [](const std::string& path) { return path.starts_with("item/d"); });
    EXPECT_EQ(left, c.left);
    // Following any of the links would have emptied this folder.
    EXPECT_EQ(entriesBelow(folder / "outside"), std::set<std::string>{"keep"});
  }
}

TEST_F(RemoveTreeAtTest, TakesOnlyOneEntrysName) {
  const fs::path folder = caseFolder("names", 0);
  makeFolder(folder / "work" / "item");
  using namespace std::string_view_literals;
  // The sv suffix keeps the null byte as a fifth character. Read as a C string the name would end
  // before it and mean the real "item".
  for (const std::string_view name : {""sv, "."sv, ".."sv, "item/"sv, "work/item"sv, "item\0"sv})
    EXPECT_EQ(removeItemOf(folder / "work", {}, name), EINVAL) << name;
  // One byte longer than a name may be. It is refused with EINVAL like the others, where the
  // kernel itself would answer ENAMETOOLONG.
  EXPECT_EQ(removeItemOf(folder / "work", {}, std::string(NAME_MAX + 1, 'i')), EINVAL);
  // The refused calls removed nothing, so "work" still holds "item" here and goes together with
  // it.
  EXPECT_EQ(removeItemOf(folder, {}, "work"), 0);
}

// The folder is held open; its path then leads somewhere else.
TEST_F(RemoveTreeAtTest, ActsInTheHeldFolderWhereverItsPathNowLeads) {
  const fs::path folder = caseFolder("held", 0);
  makeFolder(folder / "work" / "item");
  makeFile(folder / "work" / "item" / "a");
  makeFolder(folder / "outside" / "item");
  makeFile(folder / "outside" / "item" / "b");
  const UniqueFd held(open((folder / "work").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The descriptor stays with the folder through the rename. The old path now leads to outside/,
  // which has an "item" of its own, so a removal that looked the path up again would take the
  // wrong one.
  ASSERT_EQ(rename((folder / "work").c_str(), (folder / "moved").c_str()), 0);
  makeLink(folder / "work", folder / "outside");
  EXPECT_EQ(removeTreeAt(held.get(), "item", {}), 0);
  EXPECT_EQ(entriesBelow(folder / "moved"), std::set<std::string>{});
  EXPECT_EQ(entriesBelow(folder / "outside"), (std::set<std::string>{"item", "item/b", "keep"}));
}

// Mounts are made in a mount namespace of one thread of its own, which the rest of the process
// never sees; what is left is looked at from there too.
TEST_F(RemoveTreeAtTest, StaysOnTheFolderGivensMountWhenAsked) {
  // In the first case "a" goes but the mount is not entered. In the second its file "m" goes too,
  // but a mount point cannot be removed while in use, hence EBUSY. In the third the item itself is
  // on another mount, so nothing in it is touched.
  const struct {
    const char* name;
    bool mountTheItem;  // else a folder inside it
    RemoveTreeOptions options;
    int result;
    std::set<std::string> left;
  } cases[] = {
      {"another mount inside, stayed off",
       false,
       {.stayOnMount = true, .keepGoing = true},
       EXDEV,
       {"item", "item/mount", "item/mount/m"}},
      {"another mount inside, emptied", false, {.keepGoing = true}, EBUSY, {"item", "item/mount"}},
      {"the item a mount of its own", true, {.stayOnMount = true}, EXDEV, {"item", "item/m"}},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path work = caseFolder("mount" + std::to_string(++number), 0) / "work";
    makeFolder(work / "item");
    makeFile(work / "item" / "a");
    // When the item itself is mounted over, its file "a" is hidden beneath the mount, so only "m"
    // shows in what is left.
    const fs::path mountPoint = c.mountTheItem ? work / "item" : work / "item" / "mount";
    if (!c.mountTheItem) makeFolder(mountPoint);
    int result = -1;
    std::set<std::string> left;
    std::string failure;
    std::thread own([&] {
      // Making every mount private first keeps the new one from spreading back to the namespace it
      // was copied from. The namespace and its tmpfs go when the thread ends, leaving plain
      // folders for the clean-up.
      if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0) {
        // Kept as text and asserted after the join, since an assertion in here would leave only
        // this lambda and not the test.
        failure = std::string("cannot mount: ") + strerror(errno);
        return;
      }
      makeFile(mountPoint / "m");
      result = removeItemOf(work, c.options);
      left = entriesBelow(work);
    });
    own.join();
    ASSERT_EQ(failure, "");
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(left, c.left);
  }
}

}  // namespace
}  // namespace orvel
