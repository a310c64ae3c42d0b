// The seam below the PTP-over-USB session: the still-image interface's bulk pipes and its class
// requests. libusb stands behind it in the application, a scripted fake in the tests.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace lumetra::usb {

enum class PipeStatus { Ok, Timeout, Stall, NoDevice, Error };

class UsbPipe {
public:
    virtual ~UsbPipe() = default;
    // The bulk endpoints' packet size; a data-out container that fills its last packet exactly is
    // followed by a zero-length packet.
    virtual size_t maxPacketSize() const = 0;
    // One bulk transfer each; `transferred` holds what moved, also when the transfer failed.
    virtual PipeStatus bulkOut(const uint8_t* bytes, size_t size, size_t& transferred,
                               std::chrono::milliseconds limit) = 0;
    virtual PipeStatus bulkIn(uint8_t* buffer, size_t size, size_t& transferred,
                              std::chrono::milliseconds limit) = 0;

    // Class requests of the still-image interface, and clearing a halted endpoint.
    virtual PipeStatus cancelRequest(uint32_t transactionId) = 0;
    // The device's status code (0x2001 ready, 0x2019 busy) and whether a bulk endpoint is halted.
    virtual PipeStatus getDeviceStatus(uint16_t& code, bool& endpointHalted) = 0;
    virtual PipeStatus deviceReset() = 0;
    virtual PipeStatus clearHalt() = 0;  // both bulk endpoints
};

}  // namespace lumetra::usb
