/*
 * Swaps standard error for a pipe and runs a thread that copies what arrives to the original
 * stream while remembering its first bytes. The constructor sets this up, pass() is the thread's
 * loop, and finish() puts the stream back, wakes the thread and joins it. Until that join only the
 * thread touches the kept text, so no lock guards it. The two free functions work on such text:
 * one sorts a pkexec failure into a kind, the other picks out a single line.
 */
#include "ErrorEcho.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "orvel/write_all.h"

namespace sweeptor {

ErrorEcho::ErrorEcho() {
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    reading_ = orvel::UniqueFd(ends[0]);
    // This end closes on return, which leaves standard error as this process's only writer;
    // children inherit that one, since dup2 clears close-on-exec.
    const orvel::UniqueFd writing(ends[1]);
    original_ = orvel::UniqueFd(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3));
    stop_ = orvel::UniqueFd(eventfd(0, EFD_CLOEXEC));
    if (!original_ || !stop_ || dup2(writing.get(), STDERR_FILENO) < 0) {
        reading_ = orvel::UniqueFd();
        return;
    }
    try {
        thread_ = std::thread([this] { pass(); });
    } catch (const std::system_error&) {
        dup2(original_.get(), STDERR_FILENO);
    }
}

ErrorEcho::~ErrorEcho() { finish(); }

void ErrorEcho::pass() {
    pollfd watched[2] = {{reading_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
    char chunk[4096];
    while (true) {
        const int ready = poll(watched, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return;
        if (watched[0].revents & (POLLIN | POLLHUP)) {
            const ssize_t n = read(reading_.get(), chunk, sizeof chunk);
            if (n > 0) {
                orvel::writeAll(original_.get(), chunk, std::size_t(n));
                // Tops kept_ up to its limit: with 4000 bytes kept and 500 read, min(500, 4096 -
                // 4000) adds 96, and a full kept_ gets 0 more.
                kept_.append(chunk,
                             std::min(std::size_t(n), kKeptBytes - std::min(kKeptBytes, kept_.size())));
                continue;
            }
            if (n == 0) return;  // every writer is gone
        }
        // Asked to stop: what a left-over writer (a grandchild) still holds is not waited for.
        if (watched[1].revents & POLLIN) {
            // A blocking read would wait for as long as some writer lives, so the pipe is made
            // non-blocking and drained until read gives 0 or an error.
            const int flags = fcntl(reading_.get(), F_GETFL);
            fcntl(reading_.get(), F_SETFL, flags | O_NONBLOCK);
            for (ssize_t n; (n = read(reading_.get(), chunk, sizeof chunk)) > 0;) {
                orvel::writeAll(original_.get(), chunk, std::size_t(n));
                kept_.append(chunk,
                             std::min(std::size_t(n), kKeptBytes - std::min(kKeptBytes, kept_.size())));
            }
            return;
        }
    }
}

std::string ErrorEcho::finish() {
    // No thread runs after a failed setup or an earlier finish(), so a second call, such as the
    // destructor's, just returns the text.
    if (!thread_.joinable()) return kept_;
    dup2(original_.get(), STDERR_FILENO);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(stop_.get(), &one, sizeof one);
    thread_.join();
    return kept_;
}

namespace {
constexpr std::string_view kNoAuthorityWords = "Error getting authority";
constexpr int kPkexecDismissedStatus = 126;
}  // namespace

// The words are tried before the status, so a 126 that comes with "No authentication agent found"
// is NoAgent and not Dismissed.
PkexecRefusal RefusalOf(int pkexecExit, const std::string& pkexecErrors) {
    if (pkexecErrors.find(kNoAuthorityWords) != std::string::npos) return PkexecRefusal::NoAuthority;
    // Without a terminal pkexec cannot fall back to asking on it either.
    if (pkexecErrors.find("No authentication agent found") != std::string::npos ||
        pkexecErrors.find("Error creating textual authentication agent") != std::string::npos)
        return PkexecRefusal::NoAgent;
    if (pkexecExit == kPkexecDismissedStatus || pkexecErrors.find("Request dismissed") != std::string::npos)
        return PkexecRefusal::Dismissed;
    if (pkexecErrors.find("Not authorized") != std::string::npos) return PkexecRefusal::NotAuthorized;
    return PkexecRefusal::Other;
}

std::string PkexecReason(const std::string& pkexecErrors) {
    std::size_t from = pkexecErrors.find(kNoAuthorityWords);
    if (from == std::string::npos) from = pkexecErrors.find_first_not_of("\n");
    if (from == std::string::npos) return {};
    // With no newline left the count is far too large, and substr cuts it at the end of the text.
    return pkexecErrors.substr(from, pkexecErrors.find('\n', from) - from);
}

}  // namespace sweeptor
