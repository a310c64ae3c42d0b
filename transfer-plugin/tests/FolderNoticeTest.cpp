// The folder-changed notice: a new modification time on the folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FolderNotice.h"
#include "TempFolder.h"

namespace ovt {
namespace {

TEST(FolderNotice, GivesTheFolderANewModificationTime) {
    orvel::test::TempFolder dir("ovt-notice");
    const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    // The access time is left alone and the modification time set to 1000 s after the epoch, so
    // that the current time is later without any wait.
    const struct timespec old[2] = {{0, UTIME_OMIT}, {1000, 0}};
    ASSERT_EQ(0, ::futimens(folder, old));
    ASSERT_TRUE(NotifyFolderChanged(folder));
    struct stat info {};
    ASSERT_EQ(0, ::fstat(folder, &info));
    EXPECT_GT(info.st_mtim.tv_sec, 1000);
    ::close(folder);
    // No open file has descriptor -1, so the notice fails and must say so.
    EXPECT_FALSE(NotifyFolderChanged(-1));
}

}  // namespace
}  // namespace ovt
