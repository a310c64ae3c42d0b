// A small PTP/IP responder for the transport's tests: it plays a camera whose
// every answer the test decides, malformed ones included.
#pragma once

#include "Ptpsock/PtpipPacket.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeCamera {
public:
    struct Operation {
        ptpip::OperationRequest request;
        std::vector<uint8_t> dataOut;
    };
    // The bytes to send back for an operation (any packets, well-formed or not).
    using Handler = std::function<std::vector<uint8_t>(const Operation&)>;

    FakeCamera();  // a GUID of its own
    explicit FakeCamera(ptpip::Guid guid);
    ~FakeCamera();

    uint16_t port() const { return port_; }
    const ptpip::Guid& guid() const { return guid_; }
    std::string devicePath() const;

    void setHandler(Handler handler);
    void setInitFail(uint32_t reason);  // 0: accept initiators
    void setAnswerProbes(bool answer);
    void setCloseAfterAnswer(bool close);      // cut the connections after each answer
    void setAckGuid(const ptpip::Guid& guid);  // claim another identity in the Ack
    // Answers go out `piece` bytes at a time, `pause` apart (0: at once).
    void setDrip(size_t piece, std::chrono::milliseconds pause);

    // Sends raw bytes on the current event connection.
    void sendOnEventConnection(const std::vector<uint8_t>& bytes);

    // Bounded waits for what the camera has seen.
    bool waitForOperations(size_t count);
    bool waitForProbeResponses(int count);
    bool waitForCancel(uint32_t transaction);  // a Cancel packet on the command connection
    bool waitForClosedConnections(int count);  // closed by the transport

    // Seen so far, read under waitUntil or after the test's transaction.
    std::vector<Operation> operations();
    std::vector<ptpip::InitCommandRequest> initiators();
    int probeResponses();

    // Handy answers.
    static std::vector<uint8_t> response(const Operation& op, uint16_t code,
                                         std::vector<uint32_t> params = {});
    static std::vector<uint8_t> dataIn(const Operation& op, const std::vector<uint8_t>& data, size_t chunk);

private:
    struct Connection;
    void run();
    void serve(Connection& c);
    void handleCommand(Connection& c, ptpip::Packet& packet);
    void send(int fd, const std::vector<uint8_t>& bytes);
    bool waitUntil(const std::function<bool()>& done);

    ptpip::Guid guid_, ackGuid_;
    uint16_t port_ = 0;
    int listenFd_ = -1;
    int stopFd_ = -1;
    std::mutex mutex_;
    std::condition_variable changed_;
    Handler handler_;
    uint32_t initFail_ = 0;
    bool answerProbes_ = true;
    bool closeAfterAnswer_ = false;
    int eventFd_ = -1;
    std::vector<Operation> operations_;
    std::vector<ptpip::InitCommandRequest> initiators_;
    int probeResponses_ = 0;
    int closedConnections_ = 0;
    size_t dripPiece_ = 0;
    std::chrono::milliseconds dripPause_{0};
    std::vector<uint32_t> cancels_;
    std::thread thread_;
};
