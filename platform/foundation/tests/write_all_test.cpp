#include "orvel/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

#include "orvel/unique_fd.h"

namespace orvel {
namespace {

// Far more than a pipe or socket buffer holds, so the writer waits on the reader many times.
std::string LargePayload() {
  std::string bytes(4 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  return bytes;
}

std::string ReadToEnd(int fd) {
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  pthread_sigmask(SIG_BLOCK, &alarm, nullptr);  // the interruptions are the writer's
  std::string got;
  char piece[1000];  // small reads: the writer sees many short counts
  for (ssize_t n; (n = ::read(fd, piece, sizeof piece)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    got.append(piece, static_cast<std::size_t>(n));
  }
  return got;
}

// A signal that lands while a write waits cuts it short (or makes it fail with EINTR): a timer
// sends one every 100 microseconds, with no SA_RESTART.
class Interruptions {
 public:
  Interruptions() {
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigaction(SIGALRM, &action, &previous_);
    const itimerval every{{0, 100}, {0, 100}};
    setitimer(ITIMER_REAL, &every, nullptr);
  }
  ~Interruptions() {
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous_, nullptr);
  }

 private:
  struct sigaction previous_ {};
};

TEST(WriteAll, WritesEverythingThoughInterrupted) {
  const std::string payload = LargePayload();
  const Interruptions interruptions;
  for (const bool socket : {false, true}) {
    int ends[2];
    ASSERT_EQ(socket ? ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) : ::pipe2(ends, O_CLOEXEC),
              0);
    UniqueFd reading(ends[0]);
    UniqueFd writing(ends[1]);
    std::string got;
    std::thread reader([&] { got = ReadToEnd(reading.get()); });
    const bool written = socket ? sendAll(writing.get(), payload) : writeAll(writing.get(), payload);
    writing = UniqueFd();
    reader.join();
    EXPECT_TRUE(written) << socket;
    EXPECT_TRUE(got == payload) << socket << ": " << got.size() << " of " << payload.size() << " bytes";
  }
}

TEST(WriteAll, FailsWithTheReason) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  UniqueFd kept(ends[0]);
  ::close(ends[1]);
  // The peer has gone: an error, and no SIGPIPE ends the test program.
  EXPECT_FALSE(sendAll(kept.get(), "lost"));
  EXPECT_EQ(errno, EPIPE);
  // The caller's flags hold: with MSG_DONTWAIT a full socket is an error, never a wait.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  const UniqueFd unread(ends[0]), full(ends[1]);
  EXPECT_FALSE(sendAll(full.get(), LargePayload(), MSG_DONTWAIT));
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_FALSE(writeAll(-1, "x"));
  EXPECT_EQ(errno, EBADF);
  EXPECT_TRUE(writeAll(-1, ""));  // nothing to write is no write
}

}  // namespace
}  // namespace orvel
