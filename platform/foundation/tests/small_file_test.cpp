#include "orvel/small_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TempFolder.h"

namespace orvel {
namespace {

TEST(SmallFile, ReadsRegularFilesUpToTheCapAndRefusesTheRest) {
  orvel::test::TempFolder dir("orvel-foundation");
  std::string error;
  EXPECT_EQ(readSmallFile(dir.file("four", "abcd"), 4, &error), "abcd");
  EXPECT_EQ(readSmallFile(dir.file("empty"), 4, &error), "");

  EXPECT_FALSE(readSmallFile(dir / "four", 3, &error));
  EXPECT_NE(error.find("too large"), std::string::npos) << error;
  EXPECT_FALSE(readSmallFile(dir / "missing", 4, &error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
  EXPECT_FALSE(readSmallFile(dir.folder("folder"), 4, &error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  // A FIFO nobody writes to is refused at once instead of blocking the reader.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(readSmallFile(dir / "fifo", 4));
}

}  // namespace
}  // namespace orvel
