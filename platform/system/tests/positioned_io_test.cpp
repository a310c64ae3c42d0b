#include "orvel/positioned_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "TempFolder.h"

namespace orvel {
namespace {

TEST(PositionedIo, WritesAndReadsAtAnOffsetUpToTheEndAndNoFurther) {
  const test::TempFolder folder("positioned-io");
  const int fd = ::open((folder / "file").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const std::string text = "stamped head";
  ASSERT_TRUE(writeAllAt(fd, 4096, text.data(), text.size()));
  EXPECT_EQ(sizeOfOpenFile(fd), 4096u + text.size());
  std::string back(text.size(), '\0');
  ASSERT_TRUE(readAllAt(fd, 4096, back.data(), back.size()));
  EXPECT_EQ(back, text);
  // A read that would run past the end is a failure, not a short success.
  std::string past(text.size() + 1, '\0');
  EXPECT_FALSE(readAllAt(fd, 4096, past.data(), past.size()));
  // Up to the end: the bytes there are, and none past it.
  EXPECT_EQ(readUpToAt(fd, 4096, past.data(), past.size()), text.size());
  EXPECT_EQ(past.substr(0, text.size()), text);
  EXPECT_EQ(readUpToAt(fd, 9000, past.data(), past.size()), 0u);
  ::close(fd);
  EXPECT_FALSE(sizeOfOpenFile(fd));
  EXPECT_FALSE(readUpToAt(fd, 0, past.data(), past.size())) << "a closed file is an error, not an end";
}

}  // namespace
}  // namespace orvel
