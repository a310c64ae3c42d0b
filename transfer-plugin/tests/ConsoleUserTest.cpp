// A stored file becomes the console user's, and one that already is keeps
// its inode untouched (no change of owner or mode is written for nothing).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "ConsoleUser.h"
#include "TempFolder.h"
#include "orvel/unique_fd.h"

namespace ovt {
namespace {

// A change within the same second shows only in the nanoseconds, so both parts must match.
bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

TEST(ConsoleUser, GivesAFileToTheUserAndLeavesOneThatIsTheirsUntouched) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    const orvel::UserAccount account{4242, 4343, "someone", "/nonexistent"};
    struct Case {
        const char* name;
        std::optional<orvel::UserAccount> user;
        uid_t ownerBefore;
        gid_t groupBefore;
        mode_t modeBefore;
        uid_t ownerAfter;
        gid_t groupAfter;
        // Whether the call should write to the inode: false only where the owner, group and mode
        // 0644 wanted are there beforehand, with or without a user.
        bool changed;
    } const cases[] = {
        {"the server's file", account, 0, 0, 0600, 4242, 4343, true},
        {"the user's file of another mode", account, 4242, 4343, 0600, 4242, 4343, true},
        {"the user's file already", account, 4242, 4343, 0644, 4242, 4343, false},
        {"nobody at the console, the mode already so", std::nullopt, 0, 0, 0644, 0, 0, false},
        {"nobody at the console", std::nullopt, 0, 0, 0600, 0, 0, true},
    };
    orvel::test::TempFolder folder{"ovt-console-user"};
    for (const Case& c : cases) {
        const auto path = folder / "picture.jpg";
        // Each case needs a new inode: O_EXCL refuses a file left by the case before. In the first
        // case there is nothing to remove.
        unlink(path.c_str());
        const orvel::UniqueFd file(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        ASSERT_TRUE(file) << c.name;
        ASSERT_EQ(fchown(file.get(), c.ownerBefore, c.groupBefore), 0) << c.name;
        ASSERT_EQ(fchmod(file.get(), c.modeBefore), 0) << c.name;
        // Taken after the setup's own fchown and fchmod, which move the change time too.
        struct stat before {};
        ASSERT_EQ(fstat(file.get(), &before), 0);
        // Past the clock's step, so that a change would show in the inode's change time.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(COvtConsoleUser(c.user).GiveToConsoleUser(file.get()), 0) << c.name;
        struct stat after {};
        ASSERT_EQ(fstat(file.get(), &after), 0);
        EXPECT_EQ(after.st_uid, c.ownerAfter) << c.name;
        EXPECT_EQ(after.st_gid, c.groupAfter) << c.name;
        // The mask drops the file type bits. With nobody at the console 0600 still becomes 0644,
        // while the owner stays 0:0.
        EXPECT_EQ(after.st_mode & 07777, 0644u) << c.name;
        // A successful fchown or fchmod moves st_ctim even when it sets the values already there,
        // so equal times mean neither was made.
        EXPECT_EQ(!SameTime(before.st_ctim, after.st_ctim), c.changed) << c.name << ": the inode's change";
    }
}

}  // namespace
}  // namespace ovt
