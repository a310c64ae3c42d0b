/*
 * Carries out TCP connects, reads and writes on sockets that never block in the call itself: each
 * operation is tried first, and only when it would block does waitFor() poll the socket together
 * with the wake. Reads go through receiveSome(), which applies the ReadBound; readExact() loops
 * over it directly, while ReadAhead puts a buffer in between. Errors, timeouts and wakes come back
 * as Io values, and a read or write that ends early does not say how much it had moved.
 */
#include "Socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace ptpsock {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, since poll would then wait without bound.
int msLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : int(left);
}

// Waits for `events` on `fd` or the wake; Ok when `fd` is ready.
Io waitFor(int fd, short events, const Wake& wake, int timeoutMs) {
    // The wake is looked at before the socket and the timeout, so it wins when several are due at
    // once.
    pollfd fds[2] = {{fd, events, 0}, {wake.descriptor(), POLLIN, 0}};
    for (;;) {
        int n = poll(fds, 2, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Io::Failed;
        if (fds[1].revents) return Io::Woken;
        if (n == 0) return Io::TimedOut;
        return Io::Ok;
    }
}

// One recv of up to `room` bytes into `buffer`, waiting within `bound` while
// nothing has come: Ok with `got` > 0.
Io receiveSome(int fd, uint8_t* buffer, size_t room, const Wake& wake, ReadBound& bound, size_t& got) {
    // Bytes already there are taken even when the bound has passed or the wake is raised, as both
    // matter only once there is nothing to read. `room` must not be 0: recv would return 0, which
    // here means the peer closed.
    for (;;) {
        ssize_t n = ::recv(fd, buffer, room, MSG_DONTWAIT);
        if (n > 0) {
            got = size_t(n);
            if (bound.extendMs >= 0) bound.at = Clock::now() + std::chrono::milliseconds(bound.extendMs);
            return Io::Ok;
        }
        if (n == 0) return Io::Closed;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return Io::Failed;
        Io ready = waitFor(fd, POLLIN, wake, msLeft(bound.at));
        if (ready != Io::Ok) return ready;
    }
}

}  // namespace

Io connectTcp(const std::string& host, uint16_t port, int timeoutMs, const Wake& wake, Fd& out) {
    // Taken before the name lookup, so the lookup and all addresses share the one bound.
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0) return Io::Failed;
    Io result = Io::Failed;
    // Only a failed address leads on to the next; a timeout or a wake ends the search, as no time
    // or wish to go on is left.
    for (addrinfo* ai = list; ai && result == Io::Failed; ai = ai->ai_next) {
        Fd fd(socket(ai->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd.valid()) continue;
        if (connect(fd.get(), ai->ai_addr, ai->ai_addrlen) != 0) {
            if (errno != EINPROGRESS) continue;
            Io ready = waitFor(fd.get(), POLLOUT, wake, msLeft(deadline));
            if (ready != Io::Ok) {
                result = ready;
                break;
            }
            // Writable means only that the connect has ended; SO_ERROR holds its outcome.
            int err = 0;
            socklen_t len = sizeof err;
            if (getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) continue;
        }
        // Small packets go out at once instead of waiting for earlier data to be acknowledged.
        int one = 1;
        setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        out = std::move(fd);
        result = Io::Ok;
    }
    freeaddrinfo(list);
    return result;
}

void setLiveness(int fd, int deadMs) {
    int one = 1;
    // The keepalive times are in whole seconds: 30000 gives 10 s of silence before the first probe
    // and 10 s between the three probes. Below 3000 the division gives 0, which the kernel
    // refuses, hence the floor of 1.
    int idle = deadMs / 3000 > 0 ? deadMs / 3000 : 1;
    int count = 3;
    unsigned userTimeout = unsigned(deadMs);
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &idle, sizeof idle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
}

Io readExact(int fd, void* buffer, size_t size, const Wake& wake, ReadBound& bound) {
    auto* p = static_cast<uint8_t*>(buffer);
    while (size > 0) {
        size_t got = 0;
        if (Io io = receiveSome(fd, p, size, wake, bound, got); io != Io::Ok) return io;
        p += got;
        size -= got;
    }
    return Io::Ok;
}

Io readExact(int fd, void* buffer, size_t size, const Wake& wake, int timeoutMs) {
    // extendMs stays -1, so arriving bytes do not move the deadline.
    ReadBound whole{Clock::now() + std::chrono::milliseconds(timeoutMs)};
    return readExact(fd, buffer, size, wake, whole);
}

Io ReadAhead::read(int fd, void* buffer, size_t size, const Wake& wake, ReadBound& bound) {
    auto* p = static_cast<uint8_t*>(buffer);
    for (;;) {
        // With 3 bytes left over and 8 wanted, the first round takes 3, the refill below fetches
        // what has come, and the next round takes the other 5 or as many as are there.
        const size_t take = std::min(size, end_ - begin_);
        if (take > 0) std::memcpy(p, bytes_.data() + begin_, take);
        begin_ += take;
        p += take;
        size -= take;
        if (size == 0) return Io::Ok;
        // Everything read ahead is taken.
        if (size >= kCapacity) return readExact(fd, p, size, wake, bound);
        // The buffer is empty here, so refilling from the front loses nothing, and a failed
        // receive leaves it empty.
        begin_ = end_ = 0;
        if (Io io = receiveSome(fd, bytes_.data(), kCapacity, wake, bound, end_); io != Io::Ok) return io;
    }
}

// Works on the caller's array in place: entries are advanced and shortened as bytes go out, so it
// cannot be reused for a second write.
Io writeAll(int fd, iovec* iov, int count, const Wake& wake, int noProgressMs) {
    while (count > 0) {
        if (iov->iov_len == 0) {
            ++iov, --count;
            continue;
        }
        msghdr msg{};
        msg.msg_iov = iov;
        msg.msg_iovlen = size_t(count);
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE,
        // which could end the process.
        ssize_t n = ::sendmsg(fd, &msg, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return Io::Failed;
            // Each wait gets the full bound again, so a slow write lasts as long as it keeps
            // moving.
            Io ready = waitFor(fd, POLLOUT, wake, noProgressMs);
            if (ready != Io::Ok) return ready;
            continue;
        }
        auto done = size_t(n);
        // For pieces of 12 and 500 bytes with 100 sent, the first is dropped, leaving 88, and the
        // second then starts 88 bytes in with 412 to go.
        while (count > 0 && done >= iov->iov_len) {
            done -= iov->iov_len;
            ++iov, --count;
        }
        if (count > 0) {
            iov->iov_base = static_cast<uint8_t*>(iov->iov_base) + done;
            iov->iov_len -= done;
        }
    }
    return Io::Ok;
}

}  // namespace ptpsock
