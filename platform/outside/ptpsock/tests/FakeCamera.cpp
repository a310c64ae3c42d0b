/*
 * Plays a PTP/IP camera on a loopback port for the transport's tests. One thread polls the
 * listener, a stop signal and the accepted connections, feeds received bytes to each connection's
 * packet reader and answers the packets that come out. Test threads steer it through the setters
 * and wait on what it has recorded. That shared state is guarded by mutex_, and changed_ is
 * notified when the record grows.
 */
#include "FakeCamera.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>

#include "orvel/write_all.h"

// A connection starts as Unknown and its accepted init request makes it the command or the event
// connection. Packets that fit no branch for the role are dropped.
struct FakeCamera::Connection {
    enum Role { Unknown, Command, Event } role = Unknown;
    int fd = -1;
    ptpip::PacketReader reader;
    bool collecting = false;  // a data-out phase is under way
    // Gathered over several packets and touched by the camera's thread alone, so it needs no lock.
    Operation pending;
};

namespace {

// The counter tells cameras of one process apart, the process id those of tests running side by
// side. This matters because a camera's lock is taken by its GUID.
ptpip::Guid uniqueGuid() {
    static std::atomic<uint32_t> next{1};
    ptpip::Guid guid{};
    uint32_t n = next++, pid = uint32_t(getpid());
    std::memcpy(guid.data(), &n, 4);
    std::memcpy(guid.data() + 4, &pid, 4);
    guid[15] = 0xCA;
    return guid;
}

}  // namespace

FakeCamera::FakeCamera() : FakeCamera(uniqueGuid()) {}

FakeCamera::FakeCamera(ptpip::Guid guid) : guid_(guid), ackGuid_(guid) {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, so the kernel picks a free one, which getsockname reads back
    // below.
    bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listenFd_, 8);
    socklen_t len = sizeof addr;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    // Started last, since run() uses both descriptors at once.
    thread_ = std::thread([this] { run(); });
}

FakeCamera::~FakeCamera() {
    uint64_t one = 1;
    [[maybe_unused]] auto n = write(stopFd_, &one, sizeof one);
    // Joined before the descriptors are closed, as the thread still polls them. A handler that is
    // running delays this until it returns.
    thread_.join();
    close(listenFd_);
    close(stopFd_);
}

std::string FakeCamera::devicePath() const {
    return "ptpip://127.0.0.1:" + std::to_string(port_) + "/" + ptpip::guidToText(guid_);
}

void FakeCamera::setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}
void FakeCamera::setInitFail(uint32_t reason) {
    std::lock_guard lock(mutex_);
    initFail_ = reason;
}
void FakeCamera::setAnswerProbes(bool answer) {
    std::lock_guard lock(mutex_);
    answerProbes_ = answer;
}
void FakeCamera::setCloseAfterAnswer(bool close) {
    std::lock_guard lock(mutex_);
    closeAfterAnswer_ = close;
}
void FakeCamera::setAckGuid(const ptpip::Guid& guid) {
    std::lock_guard lock(mutex_);
    ackGuid_ = guid;
}

// A piece of 0 sends each answer whole; otherwise the pause falls between pieces, not before the
// first.
void FakeCamera::setDrip(size_t piece, std::chrono::milliseconds pause) {
    std::lock_guard lock(mutex_);
    dripPiece_ = piece;
    dripPause_ = pause;
}

// The lock keeps run() from closing the descriptor during the send, and keeps these bytes from
// mixing with a probe answer. Without an event connection nothing is sent.
void FakeCamera::sendOnEventConnection(const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(mutex_);
    if (eventFd_ >= 0) send(eventFd_, bytes);
}

// The condition runs with mutex_ held, so it must read the members directly and not call accessors
// that lock. False means 20 s went by.
bool FakeCamera::waitUntil(const std::function<bool()>& done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), done);
}

// Counts from the camera's start, not from the previous wait.
bool FakeCamera::waitForOperations(size_t count) {
    return waitUntil([&] { return operations_.size() >= count; });
}

bool FakeCamera::waitForProbeResponses(int count) {
    return waitUntil([&] { return probeResponses_ >= count; });
}

bool FakeCamera::waitForClosedConnections(int count) {
    return waitUntil([&] { return closedConnections_ >= count; });
}

bool FakeCamera::waitForCancel(uint32_t transaction) {
    return waitUntil(
        [&] { return std::find(cancels_.begin(), cancels_.end(), transaction) != cancels_.end(); });
}

std::vector<FakeCamera::Operation> FakeCamera::operations() {
    std::lock_guard lock(mutex_);
    return operations_;
}
std::vector<ptpip::InitCommandRequest> FakeCamera::initiators() {
    std::lock_guard lock(mutex_);
    return initiators_;
}
int FakeCamera::probeResponses() {
    std::lock_guard lock(mutex_);
    return probeResponses_;
}

std::vector<uint8_t> FakeCamera::response(const Operation& op, uint16_t code, std::vector<uint32_t> params) {
    return ptpip::encode(ptpip::OperationResponse{code, op.request.transaction, std::move(params)});
}

// Builds the data phase only; the handler appends the response. With a chunk of 4, 10 bytes go as
// 4, 4 and 2, the third marked last. Empty data still gives one empty chunk marked last, which
// ends the phase. The chunk size must be above zero.
std::vector<uint8_t> FakeCamera::dataIn(const Operation& op, const std::vector<uint8_t>& data, size_t chunk) {
    uint32_t txn = op.request.transaction;
    auto out = ptpip::encode(ptpip::StartData{txn, data.size()});
    size_t offset = 0;
    do {
        size_t n = std::min(chunk, data.size() - offset);
        bool last = offset + n == data.size();
        auto packet = ptpip::encode(ptpip::DataChunk{txn, last, {data.data() + offset, n}});
        out.insert(out.end(), packet.begin(), packet.end());
        offset += n;
    } while (offset < data.size());
    return out;
}

void FakeCamera::send(int fd, const std::vector<uint8_t>& bytes) {
    // A transport that went is seen by the test on its side.
    orvel::sendAll(fd, bytes.data(), bytes.size());
}

void FakeCamera::run() {
    std::list<Connection> connections;
    for (;;) {
        // Rebuilt each round: entry 0 stops the loop, entry 1 is the listener, and the connections
        // follow in list order from entry 2.
        std::vector<pollfd> fds = {{stopFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
        for (auto& c : connections) fds.push_back({c.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[0].revents) break;
        if (fds[1].revents) {
            int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) connections.emplace_back().fd = fd;
        }
        size_t i = 2;
        for (auto it = connections.begin(); it != connections.end(); ++i) {
            // A connection accepted just above has no poll entry yet and waits for the next round.
            // The index advances even when a connection is erased, so entries and connections stay
            // paired.
            if (i >= fds.size() || !fds[i].revents) {
                ++it;
                continue;
            }
            uint8_t buffer[64 * 1024];
            ssize_t n = recv(it->fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                it->reader.append({buffer, size_t(n)});
                serve(*it);
            }
            if (n <= 0 || it->reader.error() != ptpip::Error::None) {
                std::lock_guard lock(mutex_);
                // Forgotten before the close, so that sendOnEventConnection cannot write to a
                // descriptor number that is closed or reused.
                if (it->fd == eventFd_) eventFd_ = -1;
                if (n == 0) ++closedConnections_;
                close(it->fd);
                it = connections.erase(it);
                changed_.notify_all();
            } else {
                ++it;
            }
        }
    }
    // Under the lock, as above: the test may still be sending on the event connection.
    std::lock_guard lock(mutex_);
    eventFd_ = -1;
    for (auto& c : connections) close(c.fd);
}

void FakeCamera::serve(Connection& c) {
    ptpip::Packet packet;
    // One read may hold several packets or part of one; an unfinished packet stays in the reader
    // for the next read.
    while (c.reader.next(packet)) {
        std::unique_lock lock(mutex_);
        if (c.role == Connection::Unknown && packet.type == ptpip::PacketType::InitCommandRequest) {
            ptpip::InitCommandRequest request;
            ptpip::decode(packet, request);
            initiators_.push_back(request);
            // A refused connection stays open with its role Unknown, so a further init request on
            // it is handled afresh.
            if (initFail_) {
                send(c.fd, ptpip::encode(ptpip::InitFail{initFail_}));
            } else {
                send(c.fd, ptpip::encode(
                               ptpip::InitCommandAck{1, ackGuid_, "Fake camera", ptpip::kProtocolVersion}));
                c.role = Connection::Command;
            }
        } else if (c.role == Connection::Unknown && packet.type == ptpip::PacketType::InitEventRequest) {
            send(c.fd, ptpip::encodeEmpty(ptpip::PacketType::InitEventAck));
            c.role = Connection::Event;
            eventFd_ = c.fd;
        } else if (c.role == Connection::Event && packet.type == ptpip::PacketType::ProbeRequest) {
            if (answerProbes_) send(c.fd, ptpip::encodeEmpty(ptpip::PacketType::ProbeResponse));
        } else if (c.role == Connection::Event && packet.type == ptpip::PacketType::ProbeResponse) {
            ++probeResponses_;
        } else if (c.role == Connection::Command) {
            // handleCommand takes mutex_ itself, and a handler may be slow or call the locking
            // accessors.
            lock.unlock();
            handleCommand(c, packet);
        }
        changed_.notify_all();
    }
}

// An operation is complete at its request, or, with a data-out phase, at the chunk marked last;
// only then is it recorded and answered.
void FakeCamera::handleCommand(Connection& c, ptpip::Packet& packet) {
    if (packet.type == ptpip::PacketType::OperationRequest) {
        c.pending = {};
        ptpip::decode(packet, c.pending.request);
        c.collecting = c.pending.request.dataPhase == ptpip::kDataPhaseOut;
    } else if (packet.type == ptpip::PacketType::Data || packet.type == ptpip::PacketType::EndData) {
        ptpip::DataChunk chunk;
        ptpip::decode(packet, chunk);
        c.pending.dataOut.insert(c.pending.dataOut.end(), chunk.bytes.begin(), chunk.bytes.end());
        c.collecting = !chunk.last;
    } else if (packet.type == ptpip::PacketType::Cancel) {
        // Only recorded. Since answers are sent from this same thread, a cancel arriving during a
        // slow answer is read after that answer is out.
        ptpip::Cancel cancel;
        ptpip::decode(packet, cancel);
        std::lock_guard lock(mutex_);
        cancels_.push_back(cancel.transaction);
        changed_.notify_all();
        return;
    } else {
        return;  // Start Data: its length shows in the data
    }
    if (c.collecting) return;
    Handler handler;
    bool closeAfter;
    size_t piece;
    std::chrono::milliseconds pause;
    {
        std::lock_guard lock(mutex_);
        // Recorded before the handler runs, so waitForOperations can return before the answer is
        // sent. The settings are copied here, so a later setter affects the next operation.
        operations_.push_back(c.pending);
        handler = handler_;
        closeAfter = closeAfterAnswer_;
        piece = dripPiece_ > 0 ? dripPiece_ : SIZE_MAX;
        pause = dripPause_;
        changed_.notify_all();
    }
    auto answer = handler ? handler(c.pending) : response(c.pending, 0x2001);
    // With a piece of 4, a 10-byte answer goes as bytes 0-3, 4-7 and 8-9. An empty answer from the
    // handler sends nothing.
    for (size_t at = 0; at < answer.size(); at += piece) {
        // The slow camera's own pace, not a wait for something to happen.
        if (at > 0) std::this_thread::sleep_for(pause);
        send(c.fd, {answer.begin() + ptrdiff_t(at),
                    answer.begin() + ptrdiff_t(std::min(answer.size(), at + piece))});
    }
    // Shut down, not closed: run() still owns the descriptor, reads the end of the stream, then
    // closes and counts it.
    if (closeAfter) shutdown(c.fd, SHUT_RDWR);
}
