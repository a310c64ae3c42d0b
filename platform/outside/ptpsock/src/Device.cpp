// The device object. One thread runs the transactions (the session thread);
// a transport thread drains the event connection, answers and sends probes,
// and declares the peer dead when nothing is heard for too long. Cancel,
// abort and death may come from any thread; they wake the blocked step.
//
// Cancel and death end the device: the connection state after an interrupted
// transaction is unknown, so every later step fails at once.
#include "Device.h"

#include "Guarded.h"

#include "Ptpsock/PtpCodes.h"
#include "Ptpsock/PtpiStatus.h"

#include <orvel/mutex.h>
#include <poll.h>
#include <sys/socket.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

namespace ptpsock {
namespace {

using Clock = std::chrono::steady_clock;

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// Data-in sizes from here up collide with the "no data" answers of WaitAck.
constexpr uint64_t kFirstRefusedDataIn = 0xFFFF0001;
constexpr size_t kDataOutChunk = 512 * 1024;
constexpr size_t kMaxQueuedEvents = 4096;

class Device {
public:
    Device(const Timeouts& timeouts, DeviceLock&& lock, Fd cmd, Fd evt, const ThreadStarter& startThread)
        : timeouts_(timeouts),
          lock_(std::move(lock)),
          cmd_(std::move(cmd)),
          evt_(std::move(evt)),
          lastHeardMs_(nowMs()) {
        wake_.descriptor();  // made here, where a failure throws, not on the event thread
        eventThread_ =
            startThread ? startThread([this] { runEvents(); }) : std::thread([this] { runEvents(); });
    }

    // What callers hold: standard layout, so a PtpiDev* converts back to it.
    struct Handle {
        PtpiDev base;
        Device* owner;
    };
    Handle handle{{&kVtbl}, this};

private:
    enum class Phase { Idle, DataOut, Ack, DataIn, Response };

    static Device* self(PtpiDev* dev) { return reinterpret_cast<Handle*>(dev)->owner; }
    static const PtpiDevVtbl kVtbl;

    // ---- ending ----

    void end(PtpiStatus why) {
        PtpiStatus none = PTPS_OK;
        ended_.compare_exchange_strong(none, why);
        wake_.requestStop();
        orvel::MutexLock lock(eventMutex_);
        eventCv_.notify_all();
    }
    // For a step (session thread) that begins on an ended device.
    PtpiStatus endedStatus() {
        if (ended_ != PTPS_CANCELLED) return PTPS_NOT_CONNECTED;
        tellCameraCancelled();
        return PTPS_CANCELLED;
    }
    // For a step that fails now: the device ends with it.
    PtpiStatus fail(PtpiStatus why) {
        end(why);
        return ended_ == PTPS_CANCELLED ? PTPS_CANCELLED : why;
    }

    // ---- command connection ----

    PtpiStatus receive(void* buffer, size_t size) {
        ReadBound silence{Clock::now() + std::chrono::milliseconds(timeouts_.transactionMs),
                          timeouts_.transactionMs};
        Io io = cmdIn_.read(cmd_.get(), buffer, size, wake_, silence);
        if (io == Io::Ok) {
            lastHeardMs_ = nowMs();
            return PTPS_OK;
        }
        if (io == Io::Woken && ended_ == PTPS_CANCELLED) tellCameraCancelled();
        if (io == Io::TimedOut) giveUpTransaction();
        return fail(PTPS_IO_ERROR);
    }
    // The camera keeps the transaction waiting past the bound, though it may
    // answer probes: the session ends as for a lost link, and the camera
    // learns so at once rather than holding its one session for a host that
    // has left (the device object, and its lock, may live on until released).
    void giveUpTransaction() {
        tellCameraCancelled();
        end(PTPS_IO_ERROR);
        ::shutdown(cmd_.get(), SHUT_RDWR);
        ::shutdown(evt_.get(), SHUT_RDWR);
    }
    // Once, for a transaction under way, and never inside a packet of ours
    // (a write cut short leaves the stream unusable); one try, as the device
    // ends anyway.
    void tellCameraCancelled() {
        if (cancelTold_ || phase_ == Phase::Idle) return;
        cancelTold_ = true;
        auto bytes = ptpip::encode(ptpip::Cancel{transaction_});
        [[maybe_unused]] auto n = ::send(cmd_.get(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    PtpiStatus send(iovec* iov, int count) {
        Io io = writeAll(cmd_.get(), iov, count, wake_, timeouts_.deadMs);
        if (io == Io::Ok) return PTPS_OK;
        cancelTold_ = true;  // nothing more may follow a packet cut short
        return fail(PTPS_IO_ERROR);
    }
    PtpiStatus sendPacket(const std::vector<uint8_t>& bytes) {
        iovec iov{const_cast<uint8_t*>(bytes.data()), bytes.size()};
        return send(&iov, 1);
    }
    PtpiStatus nextHeader(ptpip::Header& h) {
        uint8_t bytes[ptpip::kHeaderSize];
        if (auto s = receive(bytes, sizeof bytes); s != PTPS_OK) return s;
        if (ptpip::checkHeader(bytes, h) != ptpip::Error::None) return fail(PTPS_IO_ERROR);
        return PTPS_OK;
    }
    PtpiStatus controlPayload(const ptpip::Header& h, ptpip::Packet& out) {
        if (h.type == ptpip::PacketType::Data || h.type == ptpip::PacketType::EndData)
            return fail(PTPS_IO_ERROR);
        out.type = h.type;
        out.payload.resize(h.length - ptpip::kHeaderSize);
        return receive(out.payload.data(), out.payload.size());
    }

    PtpiStatus sendCmd(const PtpiCommand* cmd) {
        if (ended_ != PTPS_OK) return endedStatus();
        if (!cmd || cmd->paramCount > ptpip::kMaxOperationParams) return PTPS_INVALID_ARG;
        // A caller that left the previous transaction early: finish it first.
        if (phase_ != Phase::Idle)
            if (auto s = finishTransaction(); s != PTPS_OK) return s;
        // OpenSession always goes as transaction 0; the session's first operation is 1.
        if (cmd->opCode == ptpwire::kOpOpenSession) {
            transaction_ = 0;
            nextTransaction_ = 1;
        } else {
            transaction_ = nextTransaction_++;
            if (nextTransaction_ == 0xFFFFFFFF) nextTransaction_ = 1;
        }
        ptpip::OperationRequest request{
            cmd->dataOutSize > 0 ? ptpip::kDataPhaseOut : ptpip::kDataPhaseNoneOrIn, cmd->opCode,
            transaction_, std::vector<uint32_t>(cmd->params, cmd->params + cmd->paramCount)};
        if (auto s = sendPacket(ptpip::encode(request)); s != PTPS_OK) return s;
        phase_ = cmd->dataOutSize > 0 ? Phase::DataOut : Phase::Ack;
        haveResponse_ = false;
        return PTPS_OK;
    }

    PtpiStatus writeData(const void* data, uint64_t* size) {
        if (ended_ != PTPS_OK) return endedStatus();
        if (!size || (!data && *size > 0)) return PTPS_INVALID_ARG;
        if (phase_ != Phase::DataOut) return PTPS_INVALID_FUNCTION;
        return sendData(static_cast<const uint8_t*>(data), *size);
    }

    PtpiStatus sendData(const uint8_t* bytes, uint64_t size) {
        if (auto s = sendPacket(ptpip::encode(ptpip::StartData{transaction_, size})); s != PTPS_OK) return s;
        uint64_t offset = 0;
        do {
            size_t chunk = size_t(std::min<uint64_t>(kDataOutChunk, size - offset));
            bool last = offset + chunk == size;
            auto header = ptpip::encodeDataHeader(transaction_, uint32_t(chunk), last);
            iovec iov[2] = {{header.data(), header.size()}, {const_cast<uint8_t*>(bytes + offset), chunk}};
            if (auto s = send(iov, 2); s != PTPS_OK) return s;
            offset += chunk;
        } while (offset < size);
        phase_ = Phase::Ack;
        return PTPS_OK;
    }

    PtpiStatus waitAck(uint32_t* dataInSize) {
        if (ended_ != PTPS_OK) return endedStatus();
        if (!dataInSize) return PTPS_INVALID_ARG;
        if (phase_ != Phase::Ack) return PTPS_INVALID_FUNCTION;
        uint64_t size = 0;
        if (auto s = readAck(size); s != PTPS_OK) return s;
        *dataInSize = uint32_t(size);
        return PTPS_OK;
    }

    // Reads what follows the command: Start Data or the response.
    PtpiStatus readAck(uint64_t& dataInSize) {
        for (;;) {
            ptpip::Header h;
            ptpip::Packet packet;
            if (auto s = nextHeader(h); s != PTPS_OK) return s;
            if (auto s = controlPayload(h, packet); s != PTPS_OK) return s;
            if (packet.type == ptpip::PacketType::Cancel) continue;  // the camera's; its response follows
            if (packet.type == ptpip::PacketType::OperationResponse) return takeResponse(packet);
            ptpip::StartData start;
            if (ptpip::decode(packet, start) != ptpip::Error::None || start.transaction != transaction_)
                return fail(PTPS_IO_ERROR);
            if (start.totalLength >= kFirstRefusedDataIn) return fail(PTPS_INVALID_BUFFER_SIZE);
            dataInSize = start.totalLength;
            inLeft_ = start.totalLength;
            packetLeft_ = 0;
            endSeen_ = false;
            phase_ = Phase::DataIn;
            return PTPS_OK;
        }
    }

    PtpiStatus takeResponse(const ptpip::Packet& packet) {
        if (ptpip::decode(packet, response_) != ptpip::Error::None || response_.transaction != transaction_)
            return fail(PTPS_IO_ERROR);
        haveResponse_ = true;
        phase_ = Phase::Response;
        return PTPS_OK;
    }

    PtpiStatus readData(void* buffer, uint64_t* size) {
        if (ended_ != PTPS_OK) return endedStatus();
        if (!size || (!buffer && *size > 0)) return PTPS_INVALID_ARG;
        if (phase_ != Phase::DataIn) return PTPS_INVALID_FUNCTION;
        uint64_t filled = 0;
        auto s = readDataInto(static_cast<uint8_t*>(buffer), *size, filled);
        *size = filled;
        return s;
    }

    // Fills up to `room` bytes (all into `buffer`, or discarded when it is null).
    PtpiStatus readDataInto(uint8_t* buffer, uint64_t room, uint64_t& filled) {
        uint8_t scratch[16 * 1024];
        while (filled < room) {
            if (packetLeft_ == 0) {
                if (endSeen_) break;
                if (auto s = nextDataPacket(); s != PTPS_OK) return s;
                continue;
            }
            size_t n = size_t(std::min<uint64_t>(packetLeft_, room - filled));
            if (!buffer) n = std::min(n, sizeof scratch);
            if (auto s = receive(buffer ? buffer + filled : scratch, n); s != PTPS_OK) return s;
            filled += n;
            packetLeft_ -= uint32_t(n);
        }
        return PTPS_OK;
    }

    PtpiStatus nextDataPacket() {
        ptpip::Header h;
        if (auto s = nextHeader(h); s != PTPS_OK) return s;
        bool isData = h.type == ptpip::PacketType::Data || h.type == ptpip::PacketType::EndData;
        if (!isData || h.length < ptpip::kHeaderSize + 4) return fail(PTPS_IO_ERROR);
        uint32_t transaction;
        if (auto s = receive(&transaction, 4); s != PTPS_OK) return s;
        uint32_t payload = h.length - ptpip::kHeaderSize - 4;
        endSeen_ = h.type == ptpip::PacketType::EndData;
        // More than announced, or the end before all of it: the camera is out of step.
        if (transaction != transaction_ || payload > inLeft_ || (endSeen_ && payload != inLeft_))
            return fail(PTPS_IO_ERROR);
        inLeft_ -= payload;
        packetLeft_ = payload;
        return PTPS_OK;
    }

    // Reads the rest of the transaction up to its response (discarding data
    // the caller did not read).
    PtpiStatus finishTransaction() {
        // The camera waits for the data the caller never sent: an empty data phase.
        if (phase_ == Phase::DataOut)
            if (auto s = sendData(nullptr, 0); s != PTPS_OK) return s;
        if (phase_ == Phase::Ack) {
            uint64_t ignored;
            if (auto s = readAck(ignored); s != PTPS_OK) return s;
        }
        if (phase_ == Phase::DataIn) {
            uint64_t discarded = 0;
            if (auto s = readDataInto(nullptr, UINT64_MAX, discarded); s != PTPS_OK) return s;
        }
        if (!haveResponse_) {
            ptpip::Header h;
            ptpip::Packet packet;
            if (auto s = nextHeader(h); s != PTPS_OK) return s;
            if (h.type != ptpip::PacketType::OperationResponse) return fail(PTPS_IO_ERROR);
            if (auto s = controlPayload(h, packet); s != PTPS_OK) return s;
            if (auto s = takeResponse(packet); s != PTPS_OK) return s;
        }
        phase_ = Phase::Idle;
        return PTPS_OK;
    }

    PtpiStatus getRsp(PtpiResponse* rsp) {
        if (ended_ != PTPS_OK) return endedStatus();
        if (!rsp) return PTPS_INVALID_ARG;
        if (phase_ == Phase::Idle || phase_ == Phase::DataOut) return PTPS_INVALID_FUNCTION;
        if (auto s = finishTransaction(); s != PTPS_OK) return s;
        *rsp = {};
        rsp->respCode = response_.code;
        rsp->transactionId = response_.transaction;
        rsp->paramCount = uint32_t(response_.params.size());
        std::copy(response_.params.begin(), response_.params.end(), rsp->params);
        return PTPS_OK;
    }

    // ---- events ----

    PtpiStatus waitEvent(PtpiEvent* event) {
        if (!event) return PTPS_INVALID_ARG;
        orvel::MutexLock lock(eventMutex_);
        eventCv_.wait(lock.native(), [this]() ORVEL_REQUIRES(eventMutex_) {
            return abortPending_ || !events_.empty() || eventsEnded_;
        });
        if (abortPending_) {
            abortPending_ = false;
            return PTPS_OPERATION_ABORTED;
        }
        if (events_.empty()) return ended_ == PTPS_CANCELLED ? PTPS_CANCELLED : PTPS_NOT_CONNECTED;
        *event = events_.front();
        events_.pop_front();
        return PTPS_OK;
    }

    // An abort with no wait pending fails the next wait: the waiter may be
    // just about to wait.
    PtpiStatus abortWait() {
        orvel::MutexLock lock(eventMutex_);
        abortPending_ = true;
        eventCv_.notify_all();
        return PTPS_OK;
    }

    void queueEvent(const ptpip::Event& in) {
        PtpiEvent event{};
        event.eventCode = in.code;
        event.transactionId = in.transaction;
        event.paramCount = uint32_t(in.params.size());
        std::copy(in.params.begin(), in.params.end(), event.params);
        orvel::MutexLock lock(eventMutex_);
        if (events_.size() == kMaxQueuedEvents) events_.pop_front();
        events_.push_back(event);
        eventCv_.notify_all();
    }

    void runEvents() {
        handleEventConnection();
        orvel::MutexLock lock(eventMutex_);
        eventsEnded_ = true;
        eventCv_.notify_all();
    }

    void handleEventConnection() {
        // Events and probes only: no packet here is larger than a control packet.
        ptpip::PacketReader reader(ptpip::kMaxControlPacket, ptpip::kMaxControlPacket);
        bool probing = false;
        const int64_t probeAfter = timeouts_.deadMs / 3;
        while (ended_ == PTPS_OK) {
            int64_t quiet = nowMs() - lastHeardMs_;
            if (quiet >= timeouts_.deadMs) return end(PTPS_IO_ERROR);
            if (quiet >= probeAfter && !probing) {
                probing = true;
                if (!sendEventPacket(ptpip::encodeEmpty(ptpip::PacketType::ProbeRequest))) return;
            }
            int64_t wait = (probing ? timeouts_.deadMs : probeAfter) - quiet;
            pollfd fds[2] = {{evt_.get(), POLLIN, 0}, {wake_.descriptor(), POLLIN, 0}};
            int n = poll(fds, 2, int(std::max<int64_t>(wait, 1)));
            if (n <= 0 || fds[1].revents) continue;
            uint8_t buffer[4096];
            ssize_t got = recv(evt_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (got <= 0) return end(PTPS_IO_ERROR);
            lastHeardMs_ = nowMs();
            probing = false;
            reader.append({buffer, size_t(got)});
            ptpip::Packet packet;
            while (reader.next(packet)) {
                if (packet.type == ptpip::PacketType::ProbeRequest) {
                    if (!sendEventPacket(ptpip::encodeEmpty(ptpip::PacketType::ProbeResponse))) return;
                    continue;
                }
                if (packet.type == ptpip::PacketType::ProbeResponse) continue;
                ptpip::Event event;
                if (ptpip::decode(packet, event) != ptpip::Error::None) return end(PTPS_IO_ERROR);
                queueEvent(event);
            }
            if (reader.error() != ptpip::Error::None) return end(PTPS_IO_ERROR);
        }
    }

    bool sendEventPacket(const std::vector<uint8_t>& bytes) {
        iovec iov{const_cast<uint8_t*>(bytes.data()), bytes.size()};
        if (writeAll(evt_.get(), &iov, 1, wake_, timeouts_.deadMs) == Io::Ok) return true;
        end(PTPS_IO_ERROR);
        return false;
    }

    PtpiStatus release() {
        end(PTPS_NOT_CONNECTED);
        eventThread_.join();
        delete this;
        return PTPS_OK;
    }

    const Timeouts timeouts_;
    DeviceLock lock_;
    Fd cmd_, evt_;
    ReadAhead cmdIn_;  // the session thread's
    Wake wake_;
    std::atomic<PtpiStatus> ended_{PTPS_OK};
    std::atomic<int64_t> lastHeardMs_;

    // Session thread only.
    Phase phase_ = Phase::Idle;
    uint32_t nextTransaction_ = 1;
    uint32_t transaction_ = 0;
    uint64_t inLeft_ = 0;      // announced data-in bytes not yet framed
    uint32_t packetLeft_ = 0;  // payload bytes of the current data packet not yet read
    bool endSeen_ = false;
    bool haveResponse_ = false;
    bool cancelTold_ = false;
    ptpip::OperationResponse response_;

    orvel::Mutex eventMutex_;
    std::condition_variable eventCv_;
    std::deque<PtpiEvent> events_ ORVEL_GUARDED_BY(eventMutex_);
    bool abortPending_ ORVEL_GUARDED_BY(eventMutex_) = false;
    bool eventsEnded_ ORVEL_GUARDED_BY(eventMutex_) = false;
    std::thread eventThread_;

    friend struct Slots;
};

// Called by the host: nothing thrown here may leave (see Guarded.h).
struct Slots {
    static PtpiStatus release(PtpiDev* d) noexcept {
        return guarded([&] { return Device::self(d)->release(); });
    }
    static PtpiStatus sendCmd(PtpiDev* d, const PtpiCommand* c) noexcept {
        return guarded([&] { return Device::self(d)->sendCmd(c); });
    }
    static PtpiStatus writeData(PtpiDev* d, const void* p, uint64_t* n) noexcept {
        return guarded([&] { return Device::self(d)->writeData(p, n); });
    }
    static PtpiStatus waitAck(PtpiDev* d, uint32_t* n) noexcept {
        return guarded([&] { return Device::self(d)->waitAck(n); });
    }
    static PtpiStatus readData(PtpiDev* d, void* p, uint64_t* n) noexcept {
        return guarded([&] { return Device::self(d)->readData(p, n); });
    }
    static PtpiStatus getRsp(PtpiDev* d, PtpiResponse* r) noexcept {
        return guarded([&] { return Device::self(d)->getRsp(r); });
    }
    static PtpiStatus cancel(PtpiDev* d, uint32_t) noexcept {
        return guarded([&] {
            Device::self(d)->end(PTPS_CANCELLED);
            return PtpiStatus(PTPS_OK);
        });
    }
    static PtpiStatus waitEvent(PtpiDev* d, PtpiEvent* e) noexcept {
        return guarded([&] { return Device::self(d)->waitEvent(e); });
    }
    static PtpiStatus abortWait(PtpiDev* d) noexcept {
        return guarded([&] { return Device::self(d)->abortWait(); });
    }
};

const PtpiDevVtbl Device::kVtbl = {nullptr,           &Slots::release,  &Slots::sendCmd, &Slots::writeData,
                                   &Slots::waitAck,   &Slots::readData, &Slots::getRsp,  &Slots::cancel,
                                   &Slots::waitEvent, &Slots::abortWait};

}  // namespace

PtpiStatus openDevice(const DevicePath& path, const Identity& me, const Timeouts& timeouts, DeviceLock&& lock,
                      PtpiDev** out, const ThreadStarter& startThread) {
    Wake wake;  // nobody can cancel before the device exists
    Fd cmd, evt;
    uint32_t connection = 0;
    if (auto s = openCommandConnection(path, me, timeouts, wake, cmd, connection); s != PTPS_OK) return s;
    if (auto s = openEventConnection(path, connection, timeouts, wake, evt); s != PTPS_OK) return s;
    setLiveness(cmd.get(), timeouts.deadMs);
    setLiveness(evt.get(), timeouts.deadMs);
    auto* device =
        new (std::nothrow) Device(timeouts, std::move(lock), std::move(cmd), std::move(evt), startThread);
    if (!device) return PTPS_NO_MEMORY;
    *out = &device->handle.base;
    return PTPS_OK;
}

}  // namespace ptpsock
