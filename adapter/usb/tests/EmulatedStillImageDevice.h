// A still-image camera behind an emulated usbdevfs node (umockdev): it answers the ioctls libusb
// sends to a device it has opened (URBs submitted and reaped, interface claims, clear halt) and
// speaks PTP on its bulk pipes, so that tests run the real libusb pipe end to end.
#pragma once

#include <umockdev.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace lumetra::usb::emulated {

class EmulatedStillImageDevice {
public:
    struct Operation {
        uint16_t code = 0;
        uint32_t transactionId = 0;
        std::vector<uint32_t> parameters;
        std::vector<uint8_t> dataOut;
    };
    // What the camera does with an operation: data to send first (none when empty), the response
    // code, or a stalled bulk-in endpoint instead of both.
    struct Answer {
        std::vector<uint8_t> dataIn;
        uint16_t response = 0x2001;
        bool stall = false;
    };
    using Responder = std::function<Answer(const Operation&)>;

    // `dataOutOperations` are the operation codes whose command is followed by a data container.
    EmulatedStillImageDevice(Responder responder, std::set<uint16_t> dataOutOperations);
    ~EmulatedStillImageDevice();
    EmulatedStillImageDevice(const EmulatedStillImageDevice&) = delete;
    EmulatedStillImageDevice& operator=(const EmulatedStillImageDevice&) = delete;

    // Serves the device node `node` of the testbed from now on.
    bool attach(UMockdevTestbed* bed, const std::string& node);

    // What the camera saw, in order: "bulk-out <bytes>" for each transfer on the bulk-out pipe (0 for
    // a zero-length packet), "control <request> <value> <index> <length>" (hex), "clear-halt <endpoint>"
    // (hex), "cancel <transaction id>" and "unknown ioctl <request>" (hex).
    std::vector<std::string> events() const;
    std::vector<Operation> operations() const;

private:
    struct Urb {
        UMockdevIoctlData* urb;     // the client's usbdevfs_urb, synced back when it is reaped
        UMockdevIoctlData* buffer;  // its data buffer
    };

    static gboolean onIoctl(UMockdevIoctlBase* handler, UMockdevIoctlClient* client, gpointer self);
    // Each answers one ioctl: the ioctl's result and errno.
    std::pair<long, int> submit(UMockdevIoctlData* arg);
    std::pair<long, int> reap(UMockdevIoctlData* arg);
    std::pair<long, int> discard(UMockdevIoctlData* arg);
    void finish(Urb urb, int status, int actualLength);
    void control(Urb urb);
    void receive(const uint8_t* bytes, size_t size);
    void answer(const Operation& operation);
    void queueContainer(uint16_t type, uint16_t code, uint32_t transactionId,
                        const std::vector<uint8_t>& payload);
    void serveBulkIn();

    Responder responder_;
    std::set<uint16_t> dataOutOperations_;
    UMockdevIoctlBase* handler_ = nullptr;
    UMockdevTestbed* bed_ = nullptr;  // held while the node is served
    std::string node_;

    // Set once everything above is in place. umockdev hands the ioctls to its thread with GLib's
    // locks, which ThreadSanitizer does not see; the handler reads this first, so the hand-over
    // of this object to that thread is seen as ordered.
    std::atomic<bool> attached_ = false;
    mutable std::mutex mutex_;  // the handler runs on umockdev's thread, the test reads on its own
    std::vector<std::string> events_;
    std::vector<Operation> operations_;
    std::vector<uint8_t> outBytes_;  // bulk-out bytes not yet a whole container
    Operation waitingForData_;       // a command whose data container is still to come
    bool dataExpected_ = false;
    std::deque<std::vector<uint8_t>> inContainers_;  // what the camera sends on bulk-in, in order
    size_t inOffset_ = 0;                            // bytes of the front container already sent
    bool stallBulkIn_ = false;
    std::deque<Urb> pendingIn_;  // bulk-in URBs waiting for the camera
    std::deque<Urb> done_;       // URBs finished and not yet reaped
};

}  // namespace lumetra::usb::emulated
