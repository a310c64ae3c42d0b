// The command connection's reads through a buffer of their own: whatever
// the peer's writes and the reader's sizes, every byte comes once, in order.
#include "Socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

namespace ptpsock {
namespace {

uint8_t ByteAt(size_t offset) { return uint8_t(offset % 251); }

// Joined at the end of a case, a failed check's early end included: the
// reader's side is shut first, so that a writer blocked on a full socket
// lets go.
struct Peer {
    std::thread thread;
    int reader;
    ~Peer() {
        ::shutdown(reader, SHUT_RDWR);
        thread.join();
    }
};

ReadBound Within(int ms) { return {std::chrono::steady_clock::now() + std::chrono::milliseconds(ms), ms}; }

struct Pieces {
    size_t size;  // of each of the peer's writes
    int pauseUs;  // between them
};

// The stream of `total` bytes, written as `pieces` says.
void SendInPieces(int fd, size_t total, Pieces pieces) {
    std::vector<uint8_t> stream(total);
    for (size_t i = 0; i < total; ++i) stream[i] = ByteAt(i);
    for (size_t sent = 0; sent < total;) {
        const ssize_t put =
            ::send(fd, stream.data() + sent, std::min(pieces.size, total - sent), MSG_NOSIGNAL);
        if (put <= 0) return;
        sent += size_t(put);
        if (pieces.pauseUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(pieces.pauseUs));
    }
}

TEST(ReadAhead, EveryByteComesOnceInOrderWhateverThePiecesOnEitherSide) {
    // A response, headers and data chunks smaller and larger than the buffer, as a transfer reads them.
    const std::vector<size_t> reads{8, 12, 8, 4, 132, 8, 6, 4095, 3, 10000, 4096, 1, 20000, 7};
    const size_t total = std::accumulate(reads.begin(), reads.end(), size_t(0));
    for (const Pieces pieces : {Pieces{total, 0}, Pieces{1, 0}, Pieces{13, 50}, Pieces{4095, 200},
                                Pieces{4097, 0}, Pieces{9000, 500}}) {
        int pair[2];
        ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair));
        Fd reader(pair[0]), writer(pair[1]);
        const Peer peer{std::thread([&] { SendInPieces(writer.get(), total, pieces); }), reader.get()};
        Wake wake;
        ReadAhead in;
        size_t offset = 0;
        for (const size_t size : reads) {
            std::vector<uint8_t> got(size, 0xEE);
            ReadBound bound = Within(5000);
            ASSERT_EQ(Io::Ok, in.read(reader.get(), got.data(), size, wake, bound))
                << pieces.size << " at " << offset;
            for (size_t i = 0; i < size; ++i)
                ASSERT_EQ(ByteAt(offset + i), got[i])
                    << "pieces of " << pieces.size << ", byte " << offset + i;
            offset += size;
        }
    }
}

TEST(ReadAhead, BytesReadAheadComeBeforeTheEndAndASilentPeerTimesOut) {
    int pair[2];
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair));
    Fd reader(pair[0]), writer(pair[1]);
    ASSERT_EQ(6, ::send(writer.get(), "abcdef", 6, MSG_NOSIGNAL));
    Wake wake;
    ReadAhead in;
    char got[4] = {};
    ReadBound bound = Within(5000);
    ASSERT_EQ(Io::Ok, in.read(reader.get(), got, 2, wake, bound));
    EXPECT_EQ(std::string("ab"), std::string(got, 2));
    bound = Within(5000);
    ASSERT_EQ(Io::Ok, in.read(reader.get(), got, 4, wake, bound));
    EXPECT_EQ(std::string("cdef"), std::string(got, 4));
    bound = Within(50);
    EXPECT_EQ(Io::TimedOut, in.read(reader.get(), got, 1, wake, bound));

    ASSERT_EQ(2, ::send(writer.get(), "gh", 2, MSG_NOSIGNAL));
    writer = Fd();
    bound = Within(5000);
    ASSERT_EQ(Io::Ok, in.read(reader.get(), got, 2, wake, bound)) << "what arrived before the end";
    EXPECT_EQ(std::string("gh"), std::string(got, 2));
    bound = Within(5000);
    EXPECT_EQ(Io::Closed, in.read(reader.get(), got, 1, wake, bound));
}

}  // namespace
}  // namespace ptpsock
