// Copying ranges between open files: exact bytes at the given places, and a short source is an error.
#include "orvel/file_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "TempFolder.h"

namespace orvel {
namespace {

class OpenFile {
 public:
  // The 0600 mode counts only when the flags hold O_CREAT. A failed open leaves -1, which the
  // destructor skips, so the failure shows at the first call that uses fd().
  OpenFile(const std::filesystem::path& path, int flags) : fd_(open(path.c_str(), flags | O_CLOEXEC, 0600)) {}
  ~OpenFile() {
    if (fd_ >= 0) close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

std::string Pattern(std::size_t size) {
  std::string text(size, '\0');
  // i * 7 alone repeats every 256 bytes; adding i / 4096 shifts each block by one, so data
  // displaced by a whole block is noticed. Byte 0 is 0, and byte 4096 is 28672 + 1, which is 1 in
  // the low eight bits.
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 7 + i / 4096);
  return text;
}

std::string Contents(int fd) {
  std::string text;
  char buffer[65536];
  for (off_t at = 0;;) {
    // pread takes its own position, so the descriptor's offset is left alone. A read error ends
    // the loop like the end of the file and shows as text that is too short.
    const ssize_t got = pread(fd, buffer, sizeof buffer, at);
    if (got <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
}

TEST(FileCopy, CopiesTheRangeToItsPlace) {
  test::TempFolder folder;
  const std::string source = Pattern(3 * 1048576 + 17);
  {
    OpenFile out(folder.path() / "source", O_WRONLY | O_CREAT);
    ASSERT_EQ(write(out.fd(), source.data(), source.size()), static_cast<ssize_t>(source.size()));
  }
  struct RangeCase {
    const char* what;
    std::uint64_t from, to, length;
  };
  // The second case ends at 1048579 + 1048585 = 2097164, inside the source of 3145745 bytes, so
  // neither end of its range is an end of the file.
  const RangeCase cases[] = {
      {"whole file", 0, 0, source.size()},
      {"middle to an offset", 1048576 + 3, 5, 1048576 + 9},
      {"nothing", 10, 0, 0},
  };
  for (const auto& c : cases) {
    OpenFile in(folder.path() / "source", O_RDONLY);
    OpenFile out(folder.path() / c.what, O_RDWR | O_CREAT | O_TRUNC);
    // Five bytes are in place before the copy, so substr(5) below stays within the text even if
    // nothing was copied, and a failure is reported instead of thrown.
    ASSERT_EQ(pwrite(out.fd(), "head!", 5, 0), 5);
    ASSERT_TRUE(copyFileRange(in.fd(), c.from, out.fd(), c.to, c.length)) << c.what;
    const std::string copied = Contents(out.fd());
    EXPECT_EQ(copied.substr(c.to, c.length), source.substr(c.from, c.length)) << c.what;
    EXPECT_EQ(lseek(in.fd(), 0, SEEK_CUR), 0) << "the source's own offset stays";
  }
}

TEST(FileCopy, ASourceThatEndsTooSoonIsAnError) {
  test::TempFolder folder;
  {
    OpenFile out(folder.path() / "short", O_WRONLY | O_CREAT);
    ASSERT_EQ(write(out.fd(), "12345", 5), 5);
  }
  OpenFile in(folder.path() / "short", O_RDONLY);
  OpenFile out(folder.path() / "copy", O_RDWR | O_CREAT);
  // Cleared so that the value checked below comes from the copy. From offset 2 the source has 3
  // bytes left of the 10 asked for.
  errno = 0;
  EXPECT_FALSE(copyFileRange(in.fd(), 2, out.fd(), 0, 10));
  EXPECT_NE(errno, 0);
}

TEST(FileCopy, WorksWhereTheKernelCannotCopyBetweenTheFiles) {
  test::TempFolder folder;
  const std::string source = Pattern(70000);
  {
    OpenFile out(folder.path() / "source", O_WRONLY | O_CREAT);
    ASSERT_EQ(write(out.fd(), source.data(), source.size()), static_cast<ssize_t>(source.size()));
  }
  // Opened for appending, the target refuses copy_file_range (EBADF); the buffer copies instead.
  OpenFile in(folder.path() / "source", O_RDONLY);
  OpenFile out(folder.path() / "target", O_RDWR | O_CREAT);
  // Without O_CREAT this open relies on the one before it to make the file. On Linux writes
  // through it go to the end whatever offset is given; the target is empty and the copy starts at
  // 0, so both places agree.
  OpenFile appending(folder.path() / "target", O_WRONLY | O_APPEND);
  ASSERT_TRUE(copyFileRange(in.fd(), 0, appending.fd(), 0, source.size()));
  EXPECT_EQ(Contents(out.fd()), source);
}

}  // namespace
}  // namespace orvel
