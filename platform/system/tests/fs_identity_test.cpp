/*
 * Checks that a scope object makes one thread act on files as another user and gives the old
 * identity back at its end. The fixture needs root and prepares a folder open to everyone and one
 * closed to all but root; who owns a new file, or the refusal to create it, shows which identity
 * was in force. The last test runs in a child process, because it gives up its rights for good.
 */
#include "orvel/fs_identity.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "TempFolder.h"

namespace orvel {
namespace {
namespace fs = std::filesystem;

// Creates a file; its owner, or -errno.
long createAndOwner(const fs::path& path) {
  // O_EXCL refuses an existing file, so the owner read below is the identity that created it just
  // now.
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0644);
  if (fd < 0) return -errno;
  struct stat info {};
  fstat(fd, &info);
  close(fd);
  return static_cast<long>(info.st_uid);
}

class FsIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    nobody_ = userAccountByName("nobody");
    ASSERT_TRUE(nobody_);
    fs::create_directory(open_ = folder_.path() / "open");
    fs::create_directory(closed_ = folder_.path() / "closed");
    // Modes are set by chmod because the umask cuts those given at creation. The outer folder must
    // be open to search, or nobody could not reach either folder inside.
    chmod(folder_.path().c_str(), 0755);
    chmod(open_.c_str(), 0777);
    chmod(closed_.c_str(), 0700);
  }
  orvel::test::TempFolder folder_{"orvel-system"};
  std::optional<UserAccount> nobody_;
  fs::path open_, closed_;
};

TEST_F(FsIdentityTest, ActsAsTheUserWhileItLivesThenRestores) {
  {
    FsIdentityScope scope(*nobody_);
    EXPECT_EQ(createAndOwner(open_ / "mine"), static_cast<long>(nobody_->uid));
    EXPECT_EQ(createAndOwner(closed_ / "refused"), -EACCES);
    // Only the identity for file access changes; the effective user stays root.
    EXPECT_EQ(geteuid(), 0u);
  }
  EXPECT_EQ(createAndOwner(closed_ / "root"), 0);
}

TEST_F(FsIdentityTest, OtherThreadsKeepTheirIdentity) {
  std::promise<void> switched, otherDone;
  std::thread switching([&] {
    FsIdentityScope scope(*nobody_);
    switched.set_value();
    // Keeps the scope alive until the main thread has created its file in the folder that nobody
    // may not enter.
    otherDone.get_future().wait();
  });
  switched.get_future().wait();
  EXPECT_EQ(createAndOwner(closed_ / "by-main"), 0);
  otherDone.set_value();
  switching.join();
}

// setfsuid reports no failure itself; without the right to switch, the scope must say so.
TEST(FsIdentityRefusalTest, ThrowsWithoutTheRightToSwitch) {
  const auto root = userAccountById(0);
  const auto nobody = userAccountByName("nobody");
  ASSERT_TRUE(root && nobody);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // Exit status 0 means that the scope threw and left the identity alone, 1 that it did not throw,
  // 2 that the identity changed, 3 that root could not be given up. setfsuid(-1) changes nothing
  // and returns the current identity.
  if (child == 0) {
    if (geteuid() == 0 && syscall(SYS_setresuid, nobody->uid, nobody->uid, nobody->uid) != 0) _exit(3);
    try {
      FsIdentityScope scope(*root);
      _exit(1);
    } catch (const std::system_error&) {
      // ... and leave the thread as it was.
      _exit(static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))) == geteuid() ? 0 : 2);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace orvel
