/*
 * Checks where the suite and its users keep their folders. The first tests feed plain text and
 * paths to functions that need no set-up; the fixture then moves system places and homes under a
 * temporary root with setRoot, and the last tests vary the XDG environment variables and the
 * identity of the caller. The root override and the environment belong to the whole process, so
 * each test that changes them has to put them back or work in a forked child.
 */
#include "orvel/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>

#include "TempFolder.h"
#include "orvel/users.h"

namespace orvel::paths {
namespace {

struct UserDirsCase {
  const char* text;
  const char* expected;
};

TEST(PathsTest, PicturesFolderFromUserDirsText) {
  // Leading blanks, a carriage return and an escaped space are accepted, and the last assignment
  // wins, so A then B gives B. A commented line, a missing quote, a relative path or a longer
  // variable name such as $HOMEWORK gives an empty path, which means no answer rather than an
  // error.
  const UserDirsCase cases[] = {
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/ann/Bilder"},
      {"XDG_PICTURES_DIR=\"/srv/photos\"\n", "/srv/photos"},
      {"  XDG_PICTURES_DIR=\"$HOME/My\\ Pictures\"\r\n", "/home/ann/My Pictures"},
      {"XDG_PICTURES_DIR=\"$HOME/\"\n", "/home/ann"},
      {"# XDG_PICTURES_DIR=\"$HOME/Old\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n", ""},
      {"XDG_PICTURES_DIR=$HOME/Unquoted\n", ""},
      {"XDG_PICTURES_DIR=\"relative/path\"\n", ""},
      {"XDG_PICTURES_DIR=\"$HOMEWORK\"\n", ""},
      {"XDG_PICTURES_DIR=\"$HOME/A\"\nXDG_PICTURES_DIR=\"$HOME/B\"\n", "/home/ann/B"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(picturesFromUserDirs(c.text, "/home/ann"), std::filesystem::path(c.expected)) << c.text;
  }
}

TEST(PathsTest, StandardizedPathsLoseDotsAndTrailingSeparators) {
  // Worked out from the text alone, as none of these folders need exist. In "x/../.." the first
  // ".." cancels x and the second stays, while at the root a ".." has nowhere to go and is
  // dropped.
  const struct {
    const char* given;
    const char* expected;
  } cases[] = {{"/a/b/../", "/a"}, {"/a/./c/", "/a/c"}, {"/", "/"},
               {"/a/..", "/"},     {"x/../..", ".."},   {"a//b", "a/b"}};
  for (const auto& c : cases)
    EXPECT_EQ(standardizedPath(c.given), std::filesystem::path(c.expected)) << c.given;
}

TEST(PathsTest, SuitePrefixFromTheProgramsPlace) {
  // The prefix is the folder that holds bin, lib or tests, however deep below it the program lies:
  // a helper inside an .app bundle under lib gives the same /opt/orvel as a program in bin.
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/orvel/bin/Nimbrel", "/opt/orvel"},
      {"/opt/orvel/lib/orvel/OvPtpipStorage.app/Contents/MacOS/OvPtpipStorage", "/opt/orvel"},
      {"/usr/lib/orvel/Orvel Quillon 2.app/Contents/SharedSupport/LaunchQuillon", "/usr"},
      {"/build/stage/bin/tool", "/build/stage"},
      {"/build/tests/some_test", "/build"},
  };
  for (const auto& [exe, prefix] : cases) EXPECT_EQ(suitePrefixOf(exe), std::filesystem::path(prefix)) << exe;
}

TEST(PathsTest, ConfigurationFolderOfAPrefix) {
  // Only a last component that is exactly "usr" is swapped for "etc" beside it. In /usr/local it
  // is not the last, and "usrx" merely begins with it, so both get their own etc inside the
  // prefix.
  const std::pair<const char*, const char*> cases[] = {
      {"/usr", "/etc/orvel"},
      {"/usr/", "/etc/orvel"},
      {"/tmp/pkgroot/usr", "/tmp/pkgroot/etc/orvel"},  // a DESTDIR or package root
      {"/usr/local", "/usr/local/etc/orvel"},
      {"/opt/orvel", "/opt/orvel/etc/orvel"},
      {"/build/stage", "/build/stage/etc/orvel"},
      {"/home/ann/usrx", "/home/ann/usrx/etc/orvel"},
  };
  for (const auto& [prefix, folder] : cases)
    EXPECT_EQ(configurationFolderOf(prefix), std::filesystem::path(folder)) << prefix;
}

class RootOverrideTest : public ::testing::Test {
 protected:
  // Runs after a failed assertion as well, so a root left set by one test cannot move the folders
  // of the next.
  void TearDown() override { setRoot({}); }
  orvel::test::TempFolder folder_{"orvel-system"};
};

TEST_F(RootOverrideTest, MovesSystemPlacesAndHomesButNotTheSuite) {
  // Read before setRoot, so that the comparisons below show the override leaves the suite's own
  // places alone.
  const auto prefixBefore = suitePrefix();
  const auto handlersBefore = handlerRegistrationFolder();
  setRoot(folder_.path());
  EXPECT_EQ(runFolder(), folder_.path() / "run/orvel");
  EXPECT_EQ(handlerRegistrationFolder(), handlersBefore);
  EXPECT_EQ(handlersBefore, configurationFolderOf(prefixBefore) / "Pirrow");
  EXPECT_EQ(sharedTemporaryFolder(), folder_.path() / "tmp");
  EXPECT_EQ(systemApplicationSupportFolder(), folder_.path() / "var/lib/orvel/Application Support");
  EXPECT_EQ(systemStateFolder(), folder_.path() / "var/lib/orvel");
  // User 0 shares the system's run folder, while another user gets one under run/user with the uid
  // in its path.
  EXPECT_EQ(messageSocketFolder(0), runFolder());
  EXPECT_EQ(messageSocketFolder(1234), folder_.path() / "run/user/1234/orvel");
  const auto account = userAccountById(getuid());
  ASSERT_TRUE(account);
  const auto folders = userFolders(getuid());
  ASSERT_TRUE(folders);
  // relative_path() drops the leading slash. Joining an absolute path would discard the root:
  // "/tmp/r" / "/home/ann" is just "/home/ann".
  EXPECT_EQ(folders->home, folder_.path() / account->home.relative_path());
  EXPECT_EQ(suitePrefix(), prefixBefore);
  setRoot({});
  EXPECT_EQ(runFolder(), "/run/orvel");
}

TEST_F(RootOverrideTest, UserFoldersReadUserDirsFileOfTheHomeFromThePasswordDatabase) {
  // A non-root caller's own XDG variables take precedence over the folders in its home, so they
  // must be gone for the expectations below to hold.
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_CACHE_HOME");
  setRoot(folder_.path());
  const auto account = userAccountById(getuid());
  ASSERT_TRUE(account);
  const auto config = folder_.path() / account->home.relative_path() / ".config";
  std::filesystem::create_directories(config);
  // The stream is a temporary, so the text is flushed and the file closed at the end of this
  // statement, before userFolders reads it.
  std::ofstream(config / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  const auto folders = userFolders(getuid());
  ASSERT_TRUE(folders);
  EXPECT_EQ(folders->preferences, config);
  EXPECT_EQ(folders->cache, folder_.path() / account->home.relative_path() / ".cache");
  EXPECT_EQ(folders->pictures, folder_.path() / account->home.relative_path() / "Bilder");
}

TEST_F(RootOverrideTest, PicturesDefaultWhenUserDirsMissing) {
  setRoot(folder_.path());
  const auto account = userAccountById(getuid());
  ASSERT_TRUE(account);
  const auto folders = userFolders(getuid());
  ASSERT_TRUE(folders);
  EXPECT_EQ(folders->pictures, folder_.path() / account->home.relative_path() / "Pictures");
}

// A user's user-dirs.dirs that is no regular file (a FIFO would block a reader for ever) is ignored.
TEST_F(RootOverrideTest, PicturesDefaultWhenUserDirsIsNoRegularFile) {
  setRoot(folder_.path());
  const auto account = userAccountById(getuid());
  ASSERT_TRUE(account);
  const auto config = folder_.path() / account->home.relative_path() / ".config";
  const auto userDirs = config / "user-dirs.dirs";
  const std::vector<std::pair<const char*, std::function<void()>>> cases{
      {"FIFO", [&] { ASSERT_EQ(mkfifo(userDirs.c_str(), 0600), 0); }},
      {"folder", [&] { std::filesystem::create_directory(userDirs); }},
  };
  for (const auto& [kind, make] : cases) {
    // Each kind is made at the same path, so the entry from the round before must go first. On the
    // first round there may be nothing to remove, which is no error.
    std::filesystem::remove_all(config);
    std::filesystem::create_directories(config);
    make();
    const auto folders = userFolders(getuid());
    ASSERT_TRUE(folders) << kind;
    EXPECT_EQ(folders->pictures, folder_.path() / account->home.relative_path() / "Pictures") << kind;
  }
}

TEST(PathsTest, RootIgnoresXdgVariablesOfItsCaller) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  setenv("XDG_CONFIG_HOME", "/tmp/planted-config", 1);
  setenv("XDG_DATA_HOME", "/tmp/planted-data", 1);
  setenv("XDG_CACHE_HOME", "/tmp/planted-cache", 1);
  const auto folders = userFolders(0);
  // Unset before the assertion, which may leave the test early and would otherwise pass the
  // planted values on to later tests.
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CACHE_HOME");
  ASSERT_TRUE(folders);
  EXPECT_EQ(folders->preferences, folders->home / ".config");
  EXPECT_EQ(folders->applicationSupport, folders->home / ".local/share");
  EXPECT_EQ(folders->cache, folders->home / ".cache");
  EXPECT_EQ(folders->temporary, "/var/tmp/orvel");
}

// A program's own folders follow its XDG variables whoever it runs as, root too.
TEST(PathsTest, OwnFoldersFollowXdgVariablesForEveryUser) {
  setenv("XDG_DATA_HOME", "/tmp/own-data", 1);
  // A relative value counts as unset, so preferences fall back to .config in the home while the
  // absolute data folder is taken.
  setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
  const auto folders = ownFolders();
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(folders);
  EXPECT_EQ(folders->applicationSupport, "/tmp/own-data");
  EXPECT_EQ(folders->preferences, folders->home / ".config");
}

// A user's own program honours its XDG variables; the account's folders stay where a root program
// acting for that user finds them. Run as the user itself (nobody, when the test runs as root).
TEST(PathsTest, AccountFoldersIgnoreTheUsersOwnXdgVariables) {
  const auto nobody = userAccountByName("nobody");
  if (geteuid() == 0 && !nobody) GTEST_SKIP() << "no user nobody";
  // The child can give up root and change its environment for good without touching the test
  // process. It reports through its exit code, one number for each check, which the parent prints
  // the meaning of.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is changed first, because after setuid the process no longer has the right to
    // change it. Leaving by _exit skips the exit handlers and the buffered output copied from the
    // parent.
    if (geteuid() == 0 && (setgid(nobody->gid) != 0 || setuid(nobody->uid) != 0)) _exit(10);
    setenv("XDG_CONFIG_HOME", "/planted/config", 1);
    setenv("XDG_DATA_HOME", "/planted/data", 1);
    const auto own = userFolders(getuid());
    const auto account = accountFolders(getuid());
    if (!own || !account) _exit(11);
    if (own->preferences != "/planted/config" || own->applicationSupport != "/planted/data") _exit(12);
    const auto entry = userAccountById(getuid());
    if (account->preferences != entry->home / ".config") _exit(13);
    if (account->applicationSupport != entry->home / ".local/share") _exit(14);
    // The last component may come from the user's own user-dirs.dirs, so only the folder above it
    // is fixed.
    if (account->pictures.parent_path() != entry->home) _exit(15);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "10 identity, 11 no folders, 12 own ignored XDG, 13-15 account took XDG";
}

// The number fits an unsigned 32-bit uid, below the reserved value of all ones, and is expected to
// belong to no account.
TEST(PathsTest, UnknownUserHasNoFolders) { EXPECT_FALSE(userFolders(static_cast<uid_t>(4000000000u))); }

}  // namespace
}  // namespace orvel::paths
