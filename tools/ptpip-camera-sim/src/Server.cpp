/*
 * Accepts PTP/IP initiators and gives each connection a thread, whose first packet makes it the
 * command or the event connection of a session. On the command connection each request is read,
 * answered by the camera, logged and sent back, and the events it caused follow on the event
 * connection. A further thread watches the objects folder and sends events for its changes. The
 * session and the connection lists are shared under mutex_, the camera under cameraMutex_. The
 * socket and the pipes that wake the polling loops come from listen, so it must succeed before
 * run.
 */
#include "Server.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <thread>

#include "Connection.h"

namespace camsim {

namespace {

// Object data goes out in Data packets of this size; big enough that the
// per-packet cost vanishes, small enough for any initiator's packet cap.
constexpr uint32_t kObjectPacketPayload = 1024 * 1024;
// The largest data-out phase kept: far beyond any property value.
constexpr size_t kMaxDataOut = 64 * 1024;

void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}

bool sendInitFail(int fd, uint32_t reason) { return sendAll(fd, ptpip::encode(ptpip::InitFail{reason})); }

// How long a new initiator waits for the end of a session whose initiator has hung up: only
// until its serving thread runs, so the bound matters only on a machine that is stuck.
constexpr auto kHungUpSessionEnd = std::chrono::seconds(30);

// Whether the peer of a connection has closed it (unread bytes before the close do not count).
// Reads and drops whatever comes until the peer closes (or the simulator stops).
void readUntilClosed(int fd) {
    char sink[4096];
    while (::recv(fd, sink, sizeof sink, 0) > 0) {
    }
}

bool peerHungUp(int fd) {
    // The zero timeout only asks for the present state. POLLRDHUP shows a close even when unread
    // bytes stand before it, where a peeking recv would return those bytes.
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace

Server::Server(Camera& camera, const Options& options, OperationLog& log)
    : camera_(camera),
      options_(options),
      log_(log),
      readyAt_(std::chrono::steady_clock::now() + std::chrono::seconds(options.notReadySeconds)) {}

Server::~Server() {
    // The threads end before the descriptors are closed, because they still write to the pipes in
    // closeTracked and endSession.
    stopAll();
    if (listenFd_ >= 0) ::close(listenFd_);
    if (inotifyFd_ >= 0) ::close(inotifyFd_);
    for (int fd : {wakePipe_[0], wakePipe_[1], reopenPipe_[0], reopenPipe_[1]})
        if (fd >= 0) ::close(fd);
}

bool Server::listen(std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // A host name serves the first address it resolves to.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(options_.port);
    if (const int rc = ::getaddrinfo(options_.host.c_str(), port.c_str(), &hints, &found); rc != 0) {
        error = "cannot listen on '" + options_.host + "': neither an address nor a host name known here (" +
                ::gai_strerror(rc) + ")";
        return false;
    }
    // sockaddr_storage has room for either address family. The copy is kept because run binds to
    // it again whenever it reopens the listener.
    std::memcpy(&boundAddress_, found->ai_addr, found->ai_addrlen);
    boundLength_ = found->ai_addrlen;
    ::freeaddrinfo(found);
    const bool ok = openListener();
    const int savedErrno = errno;
    if (!ok || ::pipe2(wakePipe_, O_CLOEXEC) != 0 || ::pipe2(reopenPipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = "cannot listen on " + options_.host + ":" + port + ": " + std::strerror(savedErrno);
        return false;
    }
    // A listener opened again takes the port picked now.
    boundLength_ = sizeof boundAddress_;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&boundAddress_), &boundLength_);
    startWatching();
    return true;
}

bool Server::openListener() {
    listenFd_ = ::socket(boundAddress_.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    // SO_REUSEADDR lets the port be bound again while earlier connections on it are still open or
    // linger in TIME_WAIT, as is usual when run reopens the listener.
    if (listenFd_ >= 0 && ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
        ::bind(listenFd_, reinterpret_cast<const sockaddr*>(&boundAddress_), boundLength_) == 0 &&
        ::listen(listenFd_, 16) == 0)
        return true;
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    return false;
}

bool Server::notReady() const { return std::chrono::steady_clock::now() < readyAt_; }

// Asks the socket and not the options, so a port the system picked for option 0 comes back as its
// real number. Returns 0 when there is no listener to ask.
uint16_t Server::port() const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

void Server::run() {
    if (inotifyFd_ >= 0) watcher_ = std::thread([this] { watchFolder(); });
    for (;;) {
        // A closed listener is -1. poll skips negative descriptors and leaves their revents at 0,
        // so the loop then waits on the pipes alone.
        pollfd fds[3] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}, {reopenPipe_[0], POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // The byte stays in the pipe unread, because the watcher polls the same end and must see
        // it too.
        if (fds[1].revents) break;
        if (fds[2].revents) {
            // Several connections may have ended since the last turn. One drain takes all their
            // bytes, and it stops because this pipe is non-blocking.
            char drained[64];
            while (::read(reopenPipe_[0], drained, sizeof drained) > 0) {
            }
            orvel::MutexLock lock(mutex_);
            // A byte comes for each ended connection, also while the listener is still open, hence
            // the first test. With two connections open the listener is closed; when one ends,
            // openFds_ holds one and the port opens again.
            if (listenFd_ < 0 && openFds_.size() < 2) openListener();
            continue;
        }
        if (!(fds[0].revents & POLLIN)) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Held until the worker is in the list. A connection that ends at once waits for this lock
        // in closeTracked, so its descriptor is not closed while it is still being registered.
        orvel::MutexLock lock(mutex_);
        openFds_.insert(fd);
        if (options_.oneInitiator && openFds_.size() >= 2) {
            // An embedded responder with room for one session's two connections: the next
            // initiator's connect is refused until one of them ends.
            ::close(listenFd_);
            listenFd_ = -1;
        }
        // Shared by the list entry and the thread. It is set last, after the socket is closed, so
        // a worker marked done can be joined without waiting on its connection.
        auto done = std::make_shared<std::atomic<bool>>(false);
        workers_.push_back({std::thread([this, fd, done] {
                                serveConnection(fd);
                                closeTracked(fd);
                                *done = true;
                            }),
                            done});
        reapWorkers();
    }
    stopAll();
    if (watcher_.joinable()) {
        // The loop may have ended through a poll error with no byte in the pipe, so the watcher
        // gets one here before the join.
        [[maybe_unused]] auto n = ::write(wakePipe_[1], "x", 1);
        watcher_.join();
    }
}

namespace {

// IN_CREATE is needed for new subfolders, which must get a watch of their own.
constexpr uint32_t kWatchMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CREATE;

// A watch added twice stays one watch, so every change re-adds the whole folder's.
void watchTree(int inotify, const std::filesystem::path& folder) {
    // Errors go to ec and end the walk instead of throwing, since folders can vanish while it
    // runs.
    std::error_code ec;
    ::inotify_add_watch(inotify, folder.c_str(), kWatchMask);
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec)) ::inotify_add_watch(inotify, it->path().c_str(), kWatchMask);
}

}  // namespace

void Server::startWatching() {
    if (!options_.objects) return;
    // Watched before the port is known, so no change made after the start goes unseen.
    inotifyFd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    // The server runs on without inotify: inotifyFd_ stays -1, and run then starts no watcher.
    if (inotifyFd_ < 0) {
        std::cerr << "ptpip-camera-sim: changes of the objects folder go unannounced: "
                  << std::strerror(errno) << "\n";
        return;
    }
    watchTree(inotifyFd_, *options_.objects);
}

void Server::watchFolder() {
    for (;;) {
        pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        // An interrupted poll leaves revents at the 0 set above, so the loop simply waits again.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
        if (fds[1].revents) break;
        if (!(fds[0].revents & POLLIN)) continue;
        // The events are read in place, so the buffer needs their alignment.
        alignas(inotify_event) char buffer[16384];
        bool changed = false;
        // Reads until the non-blocking descriptor is empty, so a burst of changes leads to one
        // look at the folder and not to one per event.
        for (ssize_t n; (n = ::read(inotifyFd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // A file just created is still being written: its closing announces it.
                if (!(event->mask & IN_CREATE) || (event->mask & IN_ISDIR)) changed = true;
                // A record is the fixed header of 16 bytes plus len bytes of name, padding
                // included: with len 16 the next one starts 32 bytes on.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        if (!changed) continue;
        // The watches are set before the camera looks, so a file that lands in a new folder after
        // followFolder has run still raises a change.
        watchTree(inotifyFd_, *options_.objects);
        {
            orvel::MutexLock lock(mutex_);
            if (!session_) continue;  // the next session's listing follows the folder
        }
        std::vector<ptpip::Event> events;
        {
            orvel::MutexLock lock(cameraMutex_);
            camera_.followFolder();
            events = camera_.takeEvents();
        }
        sendEvents(events);
    }
}

void Server::sendEvents(const std::vector<ptpip::Event>& events) {
    if (events.empty()) return;
    // Under the session's lock: the event connection is neither closed nor replaced meanwhile.
    orvel::MutexLock lock(mutex_);
    if (!session_ || session_->eventFd < 0) return;
    // serveEvents answers probes on the same socket without holding mutex_, so this second lock is
    // what keeps the two packets from mixing. It is taken after mutex_.
    orvel::MutexLock write(eventWriteMutex_);
    for (const ptpip::Event& event : events)
        if (!sendAll(session_->eventFd, eventPacket(event))) return;
}

void Server::reapWorkers() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        // Only finished threads are joined. One still serving needs mutex_ in closeTracked, and
        // the caller holds it, so joining that one here would deadlock.
        if (!*it->done) {
            ++it;
            continue;
        }
        it->thread.join();
        it = workers_.erase(it);
    }
}

void Server::stopAll() {
    // The workers are moved out and joined without the lock, because each still takes mutex_ on
    // its way out. A second call finds an empty list and does nothing more.
    std::list<Worker> workers;
    {
        orvel::MutexLock lock(mutex_);
        // shutdown wakes a thread blocked on the socket but leaves the descriptor open, so its own
        // thread remains the one that closes it.
        for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
        workers.swap(workers_);
    }
    for (Worker& w : workers) w.thread.join();
}

void Server::closeTracked(int fd) {
    orvel::MutexLock lock(mutex_);
    // Erased and closed under one lock. Otherwise stopAll could shut down a number that the system
    // has already given to another connection.
    openFds_.erase(fd);
    ::close(fd);
    // A full pipe does not block here while mutex_ is held, since this end is non-blocking too,
    // and the bytes already in it wake run just as well.
    if (options_.oneInitiator) [[maybe_unused]]
        auto n = ::write(reopenPipe_[1], "x", 1);
}

void Server::serveConnection(int fd) {
    // Without TCP_NODELAY a small packet could be held back until the peer has acknowledged
    // earlier data.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Returning is enough to close a connection: the worker's thread calls closeTracked next.
    if (notReady() && options_.notReadyMode == NotReadyMode::Close) return;
    if (notReady() && options_.notReadyMode == NotReadyMode::Silent) {
        readUntilClosed(fd);
        return;
    }
    ptpip::Packet packet;
    std::string error;
    if (!readPacket(fd, packet, error)) return;
    // The steady clock only moves forward, so if this still holds the mode is neither Close nor
    // Silent. An init command request then gets a failure packet, any other first packet just the
    // close.
    if (notReady()) {
        if (packet.type == ptpip::PacketType::InitCommandRequest) sendInitFail(fd, ptpip::kFailUnspecified);
        return;
    }

    if (packet.type == ptpip::PacketType::InitCommandRequest) {
        ptpip::InitCommandRequest request;
        if (ptpip::decode(packet, request) != ptpip::Error::None) {
            sendInitFail(fd, ptpip::kFailUnspecified);
            return;
        }
        const auto& paired = options_.paired;
        // An empty list admits every initiator.
        if (!paired.empty() && std::find(paired.begin(), paired.end(), request.guid) == paired.end()) {
            std::cerr << "ptpip-camera-sim: refused initiator " << ptpip::guidToText(request.guid) << "\n";
            sendInitFail(fd, ptpip::kFailRejectedInitiator);
            return;
        }
        // Asked for after the pairing check, so an initiator refused there uses up no planned
        // fault.
        std::optional<FaultKind> initFault;
        {
            orvel::MutexLock camera(cameraMutex_);
            initFault = camera_.faults().takeInitFault();
        }
        if (initFault == FaultKind::InitFail) sendInitFail(fd, ptpip::kFailUnspecified);
        if (initFault) return;  // InitClose: the connection just closes
        // Connection 0 means not admitted. nextConnection_ starts at 1, so the first session gets
        // 1 and the next one 2.
        ptpip::InitCommandAck ack{0, options_.guid, options_.name};
        {
            orvel::MutexLock lock(mutex_);
            // An initiator that has hung up holds the camera no more, though the thread serving
            // it may not have run since: its session ends first, so the next one is not refused.
            sessionEnded_.wait_for(lock.native(), kHungUpSessionEnd, [&]() ORVEL_REQUIRES(mutex_) {
                // Without a session, or with one whose initiator is still there, the wait ends at
                // once and the test below decides. Otherwise mutex_ is released while waiting, so
                // that endSession can take it. commandFd is still open here, because endSession
                // clears the session before closeTracked closes the socket.
                return !session_ || !peerHungUp(session_->commandFd);
            });
            const auto busy = [&] {
                // Here cameraMutex_ is taken with mutex_ held, so mutex_ must never be taken while
                // holding cameraMutex_. That is why answer and watchFolder let the camera go
                // before they call sendEvents.
                orvel::MutexLock camera(cameraMutex_);
                return camera_.faults().take(FaultKind::Busy);
            };
            // The session is tested first, so a Busy fault is taken only when the initiator would
            // otherwise be admitted.
            if (!session_ && !busy()) {
                ack.connection = nextConnection_++;
                // Stored before the acknowledgement goes out, because the initiator may open its
                // event connection with this number as soon as it has read it.
                session_ = Session{ack.connection, fd};
            }
        }
        if (ack.connection == 0) {
            sendInitFail(fd, ptpip::kFailBusy);
            return;
        }
        {
            orvel::MutexLock lock(cameraMutex_);
            camera_.connectionOpened();
        }
        // endSession follows even when the acknowledgement cannot be sent; otherwise the session
        // would stay and later initiators would be refused as busy.
        if (sendAll(fd, ptpip::encode(ack))) serveCommands(fd);
        endSession();
    } else if (packet.type == ptpip::PacketType::InitEventRequest) {
        ptpip::InitEventRequest request;
        bool admitted = false;
        if (ptpip::decode(packet, request) == ptpip::Error::None) {
            orvel::MutexLock lock(mutex_);
            // The number must be the one from the acknowledgement, and the place must be free.
            // Testing and taking it under one lock means that of two requests with the same number
            // only one gets in.
            admitted = session_ && session_->connection == request.connection && session_->eventFd < 0;
            if (admitted) session_->eventFd = fd;
        }
        if (!admitted) {
            sendInitFail(fd, ptpip::kFailUnspecified);
            return;
        }
        if (sendAll(fd, ptpip::encodeEmpty(ptpip::PacketType::InitEventAck))) serveEvents(fd);
        orvel::MutexLock lock(mutex_);
        // Clears only its own descriptor, as the session may have ended meanwhile. After this
        // sendEvents no longer uses the socket, which closeTracked is about to close.
        if (session_ && session_->eventFd == fd) session_->eventFd = -1;
    }
}

void Server::endSession() {
    orvel::MutexLock lock(mutex_);
    // Wakes the event thread out of its read; that thread then closes the connection itself.
    if (session_ && session_->eventFd >= 0) ::shutdown(session_->eventFd, SHUT_RDWR);
    session_.reset();
    // Without this the next session's probes would go unanswered after a stall.
    stalled_ = false;
    sessionEnded_.notify_all();
    // With --once the byte ends the loop in run and the watcher as well.
    if (options_.once) [[maybe_unused]]
        auto n = ::write(wakePipe_[1], "x", 1);
}

void Server::serveEvents(int fd) {
    ptpip::Packet packet;
    std::string error;
    while (readPacket(fd, packet, error)) {
        // stalled_ is set by the command thread. Probes are still read during a stall, but get no
        // answer.
        if (packet.type != ptpip::PacketType::ProbeRequest || stalled_) continue;
        orvel::MutexLock write(eventWriteMutex_);
        if (!sendAll(fd, ptpip::encodeEmpty(ptpip::PacketType::ProbeResponse))) return;
    }
}

void Server::serveCommands(int fd) {
    ptpip::Packet packet;
    std::string error;
    while (readPacket(fd, packet, error)) {
        if (packet.type != ptpip::PacketType::OperationRequest) continue;  // Cancel, stray probes
        ptpip::OperationRequest request;
        if (ptpip::decode(packet, request) != ptpip::Error::None) break;
        std::vector<uint8_t> dataOut;
        if (request.dataPhase == ptpip::kDataPhaseOut && !readDataOut(fd, request.transaction, dataOut))
            break;
        const Outcome outcome = answer(fd, request, dataOut);
        if (outcome == Outcome::End) break;
        if (outcome == Outcome::Stall || outcome == Outcome::Hang) {
            stallUntilClosed(fd, outcome == Outcome::Hang);
            break;
        }
    }
    if (!error.empty()) std::cerr << "ptpip-camera-sim: dropped the initiator: " << error << "\n";
}

bool Server::readDataOut(int fd, uint32_t transaction, std::vector<uint8_t>& data) {
    ptpip::Packet packet;
    std::string error;
    if (!readPacket(fd, packet, error)) return false;
    ptpip::StartData start;
    // Each packet of the phase must carry the request's transaction; the first that does not makes
    // serveCommands drop the connection.
    if (ptpip::decode(packet, start) != ptpip::Error::None || start.transaction != transaction) return false;
    for (;;) {
        if (!readPacket(fd, packet, error)) return false;
        ptpip::DataChunk chunk;
        if (ptpip::decode(packet, chunk) != ptpip::Error::None || chunk.transaction != transaction)
            return false;
        // With 65000 bytes kept and a chunk of 1000, 536 more fit below 65536 and the rest is
        // dropped; later chunks then add nothing. The inner min keeps the unsigned subtraction
        // from going below zero.
        const size_t keep = std::min(chunk.bytes.size(), kMaxDataOut - std::min(kMaxDataOut, data.size()));
        data.insert(data.end(), chunk.bytes.begin(), chunk.bytes.begin() + ptrdiff_t(keep));
        // Chunks over the limit are still read up to the last one, so the stream stands at the
        // next request afterwards.
        if (chunk.last) return true;
    }
}

void Server::stallUntilClosed(int fd, bool answerProbes) {
    stalled_ = !answerProbes;
    readUntilClosed(fd);
}

Server::Outcome Server::answer(int fd, const ptpip::OperationRequest& request,
                               const std::vector<uint8_t>& dataOut) {
    OperationRecord record;
    Reply reply;
    std::vector<ptpip::Event> events;
    {
        orvel::MutexLock lock(cameraMutex_);
        reply = camera_.handle(request, record, dataOut);
        // Taken under the same lock as handle, so the folder thread cannot take this operation's
        // events in between.
        events = camera_.takeEvents();
    }
    // The camera's lock is free by now, so a long or slow transfer does not hold up the folder
    // thread.
    const Outcome outcome = respond(fd, request, reply, record);
    // The events follow the response: an initiator learns of a capture's object after its answer.
    sendEvents(events);
    return outcome;
}

Server::Outcome Server::respond(int fd, const ptpip::OperationRequest& request, const Reply& reply,
                                OperationRecord& record) {
    // Nothing is sent for a stall, so the line is written here, before the caller starts waiting.
    if (reply.stall) {
        log_.write(record);
        return reply.probesAnswered ? Outcome::Hang : Outcome::Stall;
    }

    // A dataset and its response are gathered and go out in one send. An object is sent by
    // sendObject from its file, and only the response is left for this buffer.
    std::vector<uint8_t> out;
    if (reply.dataset) {
        append(out, ptpip::encode(ptpip::StartData{request.transaction, reply.dataset->size()}));
        append(out, ptpip::encode(ptpip::DataChunk{request.transaction, true, *reply.dataset}));
    } else if (reply.object) {
        const Outcome outcome = sendObject(fd, request.transaction, reply, record);
        if (outcome != Outcome::Continue) {
            log_.write(record);
            return outcome;
        }
    }
    ptpip::OperationResponse response{reply.code, request.transaction, reply.params};
    // A response already in the record, such as the one sendObject sets for a changed file,
    // replaces the camera's code and drops its parameters.
    if (record.response) response = {*record.response, request.transaction, {}};  // the data failed
    record.response = response.code;
    append(out, ptpip::encode(response));
    // Logged before it is sent, so a test that has received the response already finds the line in
    // the file.
    log_.write(record);
    return sendAll(fd, out) ? Outcome::Continue : Outcome::End;
}

Server::Outcome Server::sendObject(int fd, uint32_t transaction, const Reply& reply,
                                   OperationRecord& record) {
    const ObjectData& data = *reply.object;
    const int file = ::open(data.file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // Checked before StartData goes out: until then no length has been promised, and a response
    // without data can still report the error.
    if (file < 0 || ::fstat(file, &st) != 0 || uint64_t(st.st_size) != data.fileSize) {
        // The file changed since the camera listed it: no data, a general error.
        if (file >= 0) ::close(file);
        record.response = kRspGeneralError;
        record.add("error", "file-changed");
        return Outcome::Continue;
    }

    // A data fault stops the file's bytes after sendFirst; without one the limit is the whole
    // length.
    const uint32_t limit = reply.dataFault ? reply.dataFault->sendFirst : data.length;
    bool ok = sendAll(fd, ptpip::encode(ptpip::StartData{transaction, uint64_t(data.length) + data.padding}));
    uint32_t sent = 0;
    uint32_t done = 0;
    while (ok && done < data.length && sent < limit) {
        const uint32_t n = std::min(kObjectPacketPayload, data.length - done);
        // Only one packet may be marked last. With padding to follow, that is the chunk of zeros
        // after the loop.
        const auto header = ptpip::encodeDataHeader(transaction, n, done + n == data.length && !data.padding);
        // MSG_MORE lets the kernel join the header with the file bytes that follow. MSG_NOSIGNAL
        // turns a closed peer into an error instead of a SIGPIPE.
        ok = ::send(fd, header.data(), header.size(), MSG_NOSIGNAL | MSG_MORE) == ssize_t(header.size());
        // An object of 2500000 bytes goes out as 1048576, 1048576 and 402848. With sendFirst at
        // 1500000 the second header still announces 1048576 bytes, but only 451424 follow, so the
        // fault strikes inside a packet.
        const uint32_t now = std::min(n, limit - sent);
        if (data.dripPiece == 0) {
            ok = ok && sendFileRange(fd, file, off_t(data.offset) + done, now);
        } else {
            // A slow camera: its own pace, a piece at a time.
            for (uint32_t at = 0; ok && at < now; at += data.dripPiece) {
                // Pauses lie only between the pieces of one packet: 1048576 bytes in pieces of
                // 500000 make 500000, 500000 and 48576 with two pauses.
                if (at > 0) std::this_thread::sleep_for(std::chrono::milliseconds(data.dripPauseMs));
                ok = sendFileRange(fd, file, off_t(data.offset) + done + at,
                                   std::min(data.dripPiece, now - at));
            }
        }
        sent += now;
        done += n;
    }
    // An empty object gets no packet from the loop, so a chunk without bytes ends its data phase.
    // After a data fault the phase is left without this ending.
    if (ok && (data.length == 0 || data.padding) && !reply.dataFault) {
        const std::vector<uint8_t> zeros(data.padding);
        ok = sendAll(fd, ptpip::encode(ptpip::DataChunk{transaction, true, zeros}));
        sent += data.padding;
    }
    ::close(file);
    record.addNumber("sent", sent);

    if (!ok) return Outcome::End;
    if (!reply.dataFault) return Outcome::Continue;
    if (reply.dataFault->kind == FaultKind::StallAfter) {
        record.add("fault", "stall");
        return Outcome::Stall;
    }
    if (reply.dataFault->kind == FaultKind::HangAfter) {
        record.add("fault", "hang");
        return Outcome::Hang;
    }
    // A fault of any other kind cuts the connection. shutdown does that at once, while the
    // descriptor stays open for closeTracked.
    record.add("fault", "cut");
    ::shutdown(fd, SHUT_RDWR);
    return Outcome::End;
}

}  // namespace camsim
