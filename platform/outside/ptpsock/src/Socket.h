// Sockets whose every wait can be woken from another thread and is bounded
// where the caller asks for it.
#pragma once

#include <sys/uio.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include <orvel/stop_flag.h>
#include <orvel/unique_fd.h>

namespace ptpsock {

// The transport's name for an owned descriptor.
using Fd = orvel::UniqueFd;

// What ends every wait on a device or a look at once (its descriptor beside the socket's): it stays
// raised once requested.
using Wake = orvel::StopFlag;

enum class Io {
    Ok,
    Woken,     // the wake was signalled
    Closed,    // the peer closed the connection
    Failed,    // a socket error
    TimedOut,  // no progress within the bound
};

// Connects within `timeoutMs`: Ok with the socket in `out`; Failed when the
// host is unknown or every address refuses or cannot be reached; TimedOut
// when an address made no answer in time.
Io connectTcp(const std::string& host, uint16_t port, int timeoutMs, const Wake& wake, Fd& out);

// TCP keepalive and an unacknowledged-data bound, so that the kernel gives up
// on a silent peer after about `deadMs`.
void setLiveness(int fd, int deadMs);

// When a read gives up (TimedOut): at `at`, which each byte that arrives moves
// to `extendMs` later when that is not negative (a bound on silence, not on
// the whole read).
struct ReadBound {
    std::chrono::steady_clock::time_point at;
    int extendMs = -1;
};

// Reads exactly `size` bytes within `bound`.
Io readExact(int fd, void* buffer, size_t size, const Wake& wake, ReadBound& bound);
// Reads exactly `size` bytes within `timeoutMs` for the whole read.
Io readExact(int fd, void* buffer, size_t size, const Wake& wake, int timeoutMs);

// A stream read through a buffer of its own, so that the small reads of a
// protocol (a packet's header, a response) share one recv between them
// instead of one each; a read of at least the buffer's size goes straight
// into the caller's buffer once what was read ahead is taken. One reader at
// a time, and nobody reads the stream past it.
class ReadAhead {
public:
    // As readExact.
    Io read(int fd, void* buffer, size_t size, const Wake& wake, ReadBound& bound);

private:
    static constexpr size_t kCapacity = 4096;
    std::array<uint8_t, kCapacity> bytes_;
    size_t begin_ = 0;  // what is read ahead lies in [begin_, end_)
    size_t end_ = 0;
};

// Writes all of `iov`, failing when no byte can be written for `noProgressMs`.
Io writeAll(int fd, iovec* iov, int count, const Wake& wake, int noProgressMs);

}  // namespace ptpsock
