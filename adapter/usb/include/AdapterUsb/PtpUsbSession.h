// PTP transactions over a still-image interface's bulk pipes: command, an optional data phase in
// either direction, response. Every transfer is bounded; a failed one leaves the device recovered
// for the next transaction.
#pragma once

#include <orvel/clock.h>
#include <orvel/mutex.h>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Adapter/PtpContainers.h"
#include "AdapterUsb/UsbPipe.h"

namespace lumetra::usb {

// Transport errors a transaction reports (never 0).
enum TransportError : uint32_t {
    kTransportTimeout = 0xE0001001,   // a transfer did not finish in time
    kTransportStall = 0xE0001002,     // an endpoint stalled
    kTransportIo = 0xE0001003,        // the transfer failed, or the device went away
    kTransportProtocol = 0xE0001004,  // the device's container was malformed or out of order
    kTransportTooLarge = 0xE0001005,  // a data phase larger than the session accepts
};

struct Limits {
    std::chrono::milliseconds command{5000};
    std::chrono::milliseconds data{30000};
    std::chrono::milliseconds response{30000};
    // The whole transaction, whatever each transfer takes: a device that drips its data within
    // every transfer's limit must not hold the session for minutes.
    std::chrono::milliseconds transaction{60000};
    size_t maxDataIn = 16u << 20;  // far above any dataset the adapter sends
};

struct Transaction {
    uint32_t transportError = 0;
    std::vector<uint8_t> response;  // the response container, when one came
    std::vector<uint8_t> dataIn;    // the data phase's payload
};

class PtpUsbSession {
public:
    explicit PtpUsbSession(std::unique_ptr<UsbPipe> pipe, Limits limits = {},
                           orvel::Clock& clock = orvel::SystemClock::instance());

    enum class DataPhase { None, Out, In };
    // One transaction with the next transaction id.
    Transaction transact(const PTPOperationRequest& request, DataPhase phase,
                         const std::vector<uint8_t>& dataOut = {});

    // OpenSession (transaction id 0) and CloseSession. A session already open (0x201E) counts as opened.
    bool openSession(uint32_t sessionId = 1);
    void closeSession();
    bool isOpen() const { return open_; }

private:
    uint32_t send(uint16_t type, uint16_t code, uint32_t transactionId, const uint8_t* payload, size_t size);
    uint32_t receiveDataIn(const PTPOperationRequest& request, Transaction& result);
    uint32_t receiveResponse(uint32_t transactionId, std::vector<uint8_t>& response);
    uint32_t readContainer(std::vector<uint8_t>& bytes, std::chrono::milliseconds limit);
    // A transfer's limit cut to what is left of the transaction; none when nothing is left.
    std::optional<std::chrono::milliseconds> within(std::chrono::milliseconds limit) const;
    uint32_t failure(PipeStatus status) const;
    void recover(uint32_t transactionId);

    std::unique_ptr<UsbPipe> pipe_;
    Limits limits_;
    orvel::Clock& clock_;
    orvel::TimePoint deadline_{};  // of the transaction under way
    orvel::Mutex mutex_;           // one transaction at a time
    uint32_t nextTransactionId_ = 1;
    bool open_ = false;
};

}  // namespace lumetra::usb
