#include "orvel/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "TempFolder.h"
#include "orvel/unique_fd.h"

namespace orvel {
namespace {

// Two opens of one file are two holders, as two processes would be.
TEST(FileLock, OneHolderAtATimeAndBusyWithoutWaiting) {
  test::TempFolder folder("orvel-system");
  const auto path = folder.file("the.lock");
  const UniqueFd first(open(path.c_str(), O_RDWR | O_CLOEXEC));
  const UniqueFd second(open(path.c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(lockFile(first.get(), false), FileLock::Taken);
  EXPECT_EQ(lockFile(second.get(), false), FileLock::Busy);
  unlockFile(first.get());
  EXPECT_EQ(lockFile(second.get(), true), FileLock::Taken);
  EXPECT_EQ(lockFile(-1, false), FileLock::Failed);
}

// Readers share; a writer waits for all of them and keeps them out while it holds its lock.
TEST(FileLock, SharedHoldersExcludeOnlyTheExclusiveOne) {
  test::TempFolder folder("orvel-system");
  const auto path = folder.file("the.lock");
  const UniqueFd reader(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  const UniqueFd otherReader(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  const UniqueFd writer(open(path.c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(reader && otherReader && writer);
  EXPECT_EQ(lockFileShared(reader.get(), false), FileLock::Taken);
  EXPECT_EQ(lockFileShared(otherReader.get(), false), FileLock::Taken);
  EXPECT_EQ(lockFile(writer.get(), false), FileLock::Busy);
  unlockFile(reader.get());
  unlockFile(otherReader.get());
  EXPECT_EQ(lockFile(writer.get(), false), FileLock::Taken);
  EXPECT_EQ(lockFileShared(reader.get(), false), FileLock::Busy);
  EXPECT_EQ(lockFileShared(-1, false), FileLock::Failed);
}

}  // namespace
}  // namespace orvel
