/*
 * Tests reading and opening files under a size cap, where a file of exactly the cap passes and one
 * byte more is refused. Both calls are run over the same table of refusals and must give the same
 * reasons.
 */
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
  // An empty file is a success with empty text, not the empty optional that marks a refusal.
  EXPECT_EQ(readSmallFile(dir.file("empty"), 4, &error), "");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);

  struct Refused {
    std::filesystem::path path;
    std::uintmax_t cap;
    const char* error;
  };
  // "four" and "fifo" were made by the lines above, so those must run first.
  const Refused refused[] = {
      {dir / "four", 3, "too large"},
      {dir / "missing", 4, "cannot open"},
      {dir.folder("folder"), 4, "not a regular file"},
      // A FIFO nobody writes to is refused at once instead of blocking the reader.
      {dir / "fifo", 4, "not a regular file"},
  };
  for (const Refused& file : refused) {
    // Cleared so that the message of an earlier call cannot satisfy the search.
    error.clear();
    EXPECT_FALSE(readSmallFile(file.path, file.cap, &error)) << file.path;
    EXPECT_NE(error.find(file.error), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(openSmallFile(file.path, file.cap, &error)) << file.path;
    EXPECT_NE(error.find(file.error), std::string::npos) << error;
  }
}

TEST(SmallFile, OpensWhatItWouldReadAtItsStart) {
  orvel::test::TempFolder dir("orvel-foundation");
  const UniqueFd fd = openSmallFile(dir.file("four", "abcd"), 4);
  ASSERT_TRUE(fd);
  // Room for eight zeroed bytes: reading four shows that the file ends there, and the rest
  // terminates the string.
  char bytes[8] = {};
  EXPECT_EQ(::read(fd.get(), bytes, sizeof bytes), 4);
  EXPECT_STREQ(bytes, "abcd");
}

// The kernel's files report a size of 0; read to the size they came out empty.
TEST(SmallFile, ReadsAKernelFileThatReportsNoSize) {
  struct stat st {};
  ASSERT_EQ(stat("/proc/self/status", &st), 0);
  ASSERT_EQ(st.st_size, 0);
  const auto status = readSmallFile("/proc/self/status", 1024 * 1024);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->rfind("Name:", 0), 0u) << *status;
  std::string error;
  // A reported size of 0 passes any cap, so the limit has to hold for the bytes actually read.
  EXPECT_FALSE(readSmallFile("/proc/self/status", 8, &error));
  EXPECT_NE(error.find("too large"), std::string::npos) << error;
}

}  // namespace
}  // namespace orvel
