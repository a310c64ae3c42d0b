// The pipe seam over libusb: the still-image interface of one device, claimed with the kernel
// driver detached while it is held.
#pragma once

#include <libusb.h>

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "AdapterUsb/UsbPipe.h"

namespace lumetra::usb {

// The still-image interface (class 6, subclass 1, protocol 1) or, on a device listed by its ids,
// the first interface with bulk-in, bulk-out and interrupt-in endpoints.
struct StillImageInterface {
    int number = -1;
    uint8_t bulkIn = 0, bulkOut = 0, interruptIn = 0;
    size_t packetSize = 0;
};
std::optional<StillImageInterface> findStillImageInterface(libusb_device* device, bool listedById);

class LibusbPipe : public UsbPipe {
public:
    // Opens and claims the interface; none, with the reason, when it cannot.
    static std::unique_ptr<LibusbPipe> open(libusb_device* device, const StillImageInterface& interface,
                                            std::string* error = nullptr);
    ~LibusbPipe() override;
    LibusbPipe(const LibusbPipe&) = delete;
    LibusbPipe& operator=(const LibusbPipe&) = delete;

    size_t maxPacketSize() const override { return interface_.packetSize; }
    PipeStatus bulkOut(const uint8_t* bytes, size_t size, size_t& transferred,
                       std::chrono::milliseconds limit) override;
    PipeStatus bulkIn(uint8_t* buffer, size_t size, size_t& transferred,
                      std::chrono::milliseconds limit) override;
    PipeStatus cancelRequest(uint32_t transactionId) override;
    PipeStatus getDeviceStatus(uint16_t& code, bool& endpointHalted) override;
    PipeStatus deviceReset() override;
    PipeStatus clearHalt() override;

private:
    LibusbPipe(libusb_device_handle* handle, const StillImageInterface& interface)
        : handle_(handle), interface_(interface) {}

    libusb_device_handle* handle_;
    StillImageInterface interface_;
};

}  // namespace lumetra::usb
