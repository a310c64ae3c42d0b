/*
 * Runs one PTP transaction at a time over a UsbPipe: a command container, an optional data
 * container either way, then the response. Each container starts with a 12-byte header of length,
 * type, code and transaction id, which is written on sending and checked on receiving. A deadline
 * set at the start of the transaction shortens every bulk transfer's limit. When a step fails, the
 * later ones are skipped, the results are emptied and the device is recovered before the lock is
 * let go. Opening and closing a session are themselves transactions.
 */
#include "AdapterUsb/PtpUsbSession.h"

#include "Ptpsock/PtpCodes.h"

#include <algorithm>
#include <thread>

#include <cstdint>

namespace lumetra::usb {

namespace {

constexpr uint16_t kCommandBlock = 1;
constexpr uint16_t kDataBlock = 2;
constexpr uint16_t kResponseBlock = 3;
constexpr size_t kHeaderSize = 12;
constexpr size_t kMaxResponseSize = 64;   // a response has at most five parameters (32 bytes)
constexpr size_t kReadChunk = 64 * 1024;  // one bulk transfer of a data phase
constexpr int kStatusPolls = 50;
// A data phase may end on a packet boundary with a zero-length packet, which a later read sees.
constexpr int kEmptyReadsAllowed = 2;

uint32_t u32At(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t u16At(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

void putU32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

PtpUsbSession::PtpUsbSession(std::unique_ptr<UsbPipe> pipe, Limits limits, orvel::Clock& clock)
    : pipe_(std::move(pipe)), limits_(limits), clock_(clock) {}

std::optional<std::chrono::milliseconds> PtpUsbSession::within(std::chrono::milliseconds limit) const {
    // The cast drops fractions, so less than one millisecond left counts as nothing. With 12000 ms
    // left, a limit of 30000 ms becomes 12000 ms.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - clock_.now());
    if (left <= std::chrono::milliseconds::zero()) return std::nullopt;
    return std::min(limit, left);
}

uint32_t PtpUsbSession::failure(PipeStatus status) const {
    switch (status) {
        case PipeStatus::Ok:
            return 0;
        case PipeStatus::Timeout:
            return kTransportTimeout;
        case PipeStatus::Stall:
            return kTransportStall;
        default:
            return kTransportIo;
    }
}

uint32_t PtpUsbSession::send(uint16_t type, uint16_t code, uint32_t transactionId, const uint8_t* payload,
                             size_t size) {
    // The header's length field has 32 bits and counts the header too, so the sum must fit in it.
    if (size > UINT32_MAX - kHeaderSize) return kTransportTooLarge;
    std::vector<uint8_t> container;
    container.reserve(kHeaderSize + size);
    // A command with one parameter has a length of 12 + 4 = 16.
    putU32(container, uint32_t(kHeaderSize + size));
    container.push_back(uint8_t(type));
    container.push_back(uint8_t(type >> 8));
    container.push_back(uint8_t(code));
    container.push_back(uint8_t(code >> 8));
    putU32(container, transactionId);
    if (size) container.insert(container.end(), payload, payload + size);

    const auto limit = type == kCommandBlock ? limits_.command : limits_.data;
    size_t moved = 0;
    auto left = within(limit);
    if (!left) return kTransportTimeout;
    PipeStatus status = pipe_->bulkOut(container.data(), container.size(), moved, *left);
    if (status == PipeStatus::Ok && moved != container.size()) status = PipeStatus::Error;
    // The receiver takes a short packet as the end of the container. With 512-byte packets, a
    // 500-byte payload plus the header fills one exactly, so an empty packet has to mark the end.
    if (status == PipeStatus::Ok && container.size() % pipe_->maxPacketSize() == 0) {
        if (!(left = within(limit))) return kTransportTimeout;
        status = pipe_->bulkOut(nullptr, 0, moved, *left);
    }
    return failure(status);
}

// Reads until the announced length is in. The limit holds for each bulk read, not for the
// container as a whole, which the transaction's deadline bounds.
uint32_t PtpUsbSession::readContainer(std::vector<uint8_t>& bytes, std::chrono::milliseconds limit) {
    const size_t packet = std::max<size_t>(pipe_->maxPacketSize(), 1);
    // A whole number of packets, since a device may send a full packet into the last part of a
    // buffer and overflow it. 64 KiB is already a multiple of 512.
    const size_t chunk = std::max(packet, kReadChunk / packet * packet);
    bytes.clear();
    std::vector<uint8_t> buffer(chunk);
    int emptyReads = 0;
    size_t length = 0;
    // While the length is unknown the goal is the 12-byte header; once that is in, the goal
    // becomes the length it announces.
    while (bytes.size() < std::max(length, kHeaderSize)) {
        size_t moved = 0;
        const auto left = within(limit);
        if (!left) return kTransportTimeout;
        const PipeStatus status = pipe_->bulkIn(buffer.data(), buffer.size(), moved, *left);
        if (status != PipeStatus::Ok) return failure(status);
        if (moved == 0) {
            // Empty reads are counted over the whole container, and the third ends it.
            if (++emptyReads > kEmptyReadsAllowed) return kTransportProtocol;
            continue;
        }
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + std::min(moved, buffer.size()));
        if (length == 0 && bytes.size() >= kHeaderSize) {
            length = u32At(bytes, 0);
            // This test must come first: the subtraction in the next one would wrap for a length
            // below 12. Both run before the rest of the container is gathered.
            if (length < kHeaderSize) return kTransportProtocol;
            if (length - kHeaderSize > limits_.maxDataIn) return kTransportTooLarge;
        }
    }
    // A container that runs past its announced length is not what the device meant to send.
    return bytes.size() == length ? 0u : uint32_t{kTransportProtocol};
}

uint32_t PtpUsbSession::receiveDataIn(const PTPOperationRequest& request, Transaction& result) {
    std::vector<uint8_t> container;
    if (const uint32_t error = readContainer(container, limits_.data)) return error;
    const uint16_t type = u16At(container, 4);
    if (u32At(container, 8) != request.transactionID) return kTransportProtocol;
    if (type == kResponseBlock) {  // the device answered at once, without the data
        if (container.size() > kMaxResponseSize) return kTransportProtocol;
        // A response left here tells transact not to wait for another one.
        result.response = std::move(container);
        return 0;
    }
    if (type != kDataBlock || u16At(container, 6) != request.operationCode) return kTransportProtocol;
    result.dataIn.assign(container.begin() + kHeaderSize, container.end());
    return 0;
}

// Checks the container's form, not its response code: a device that refuses the operation still
// gives a transaction without transport error.
uint32_t PtpUsbSession::receiveResponse(uint32_t transactionId, std::vector<uint8_t>& response) {
    if (const uint32_t error = readContainer(response, limits_.response)) return error;
    if (u16At(response, 4) != kResponseBlock || u32At(response, 8) != transactionId ||
        response.size() > kMaxResponseSize)
        return kTransportProtocol;
    return 0;
}

void PtpUsbSession::recover(uint32_t transactionId) {
    // Cancel the transaction; a device that does not take the cancel is reset.
    if (pipe_->cancelRequest(transactionId) != PipeStatus::Ok) pipe_->deviceReset();
    // A device that stays busy is waited for as long as a command may take, not poll after poll.
    const orvel::TimePoint giveUp = clock_.now() + limits_.command;
    for (int poll = 0; poll < kStatusPolls && clock_.now() < giveUp; ++poll) {
        uint16_t code = 0;
        bool halted = false;
        if (pipe_->getDeviceStatus(code, halted) != PipeStatus::Ok) break;
        if (halted) pipe_->clearHalt();
        if (code != ptpwire::kRspDeviceBusy) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Reached however the loop ended, so the halts are cleared even when the status could not be
    // read.
    pipe_->clearHalt();
}

Transaction PtpUsbSession::transact(const PTPOperationRequest& request, DataPhase phase,
                                    const std::vector<uint8_t>& dataOut) {
    // Held through recovery as well, so that no other transaction reaches the pipe before the
    // device has been dealt with. It also covers the deadline and the id counter here.
    orvel::MutexLock lock(mutex_);
    PTPOperationRequest sent = request;
    sent.numberOfParameters = std::min<uint16_t>(sent.numberOfParameters, 5);
    // The id in the caller's request is ignored. OpenSession goes out with 0 and uses up no id;
    // the counter steps from 0xFFFFFFFE back to 1, so other operations get neither 0 nor
    // 0xFFFFFFFF.
    sent.transactionID = request.operationCode == ptpwire::kOpOpenSession ? 0 : nextTransactionId_++;
    if (nextTransactionId_ == 0xFFFFFFFF) nextTransactionId_ = 1;

    Transaction result;
    deadline_ = clock_.now() + limits_.transaction;
    const std::vector<uint8_t> command = sent.commandBuffer();
    // Only the parameters are taken from the buffer, since send writes the header itself.
    uint32_t error = send(kCommandBlock, sent.operationCode, sent.transactionID, command.data() + kHeaderSize,
                          command.size() - kHeaderSize);
    if (!error && phase == DataPhase::Out)
        error = send(kDataBlock, sent.operationCode, sent.transactionID, dataOut.data(), dataOut.size());
    if (!error && phase == DataPhase::In) error = receiveDataIn(sent, result);
    if (!error && result.response.empty()) error = receiveResponse(sent.transactionID, result.response);
    if (error) {
        result.transportError = error;
        // UsbCamera tells a failed transaction by its empty response, so nothing half received may
        // stay.
        result.response.clear();
        result.dataIn.clear();
        recover(sent.transactionID);
    }
    return result;
}

bool PtpUsbSession::openSession(uint32_t sessionId) {
    PTPOperationRequest request;
    request.operationCode = ptpwire::kOpOpenSession;
    request.numberOfParameters = 1;
    request.parameters[0] = sessionId;
    const Transaction t = transact(request, DataPhase::None);
    const auto response = PTPOperationResponse::fromData(t.response.data(), t.response.size());
    open_ = !t.transportError && response &&
            (response->responseCode == ptpwire::kRspOk ||
             response->responseCode == ptpwire::kRspSessionAlreadyOpen);
    // Ids start again at 1, also when the device said that a session was already open.
    if (open_) nextTransactionId_ = 1;
    return open_;
}

void PtpUsbSession::closeSession() {
    if (!open_) return;
    PTPOperationRequest request;
    request.operationCode = ptpwire::kOpCloseSession;
    // The result is not looked at: the session counts as closed even if the device did not answer.
    transact(request, DataPhase::None);
    open_ = false;
}

}  // namespace lumetra::usb
