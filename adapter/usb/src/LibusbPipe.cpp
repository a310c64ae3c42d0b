/*
 * Finds a device's still-image interface in its descriptors, claims it through libusb and moves
 * bytes over its bulk pipes. The search yields endpoint addresses and a packet size, which the
 * factory passes with the opened handle to the pipe object; that object owns the handle until its
 * destructor. Bulk transfers take their time limit from the caller, while class requests go over
 * the control pipe under one fixed limit. Each transfer's libusb result is turned into a
 * PipeStatus, so the session above sees no libusb codes.
 */
#include "LibusbPipe.h"

#include <climits>

namespace lumetra::usb {

namespace {

constexpr uint8_t kStillImageClass = 6, kStillImageSubclass = 1, kStillImageProtocol = 1;
constexpr uint8_t kCancelRequest = 0x64, kDeviceResetRequest = 0x66, kGetDeviceStatus = 0x67;
constexpr uint8_t kClassToInterface =
    uint8_t(LIBUSB_REQUEST_TYPE_CLASS) | uint8_t(LIBUSB_RECIPIENT_INTERFACE);
constexpr unsigned kControlLimitMs = 5000;
constexpr uint16_t kCancelCode = 0x4001;

// Takes zero or a negative libusb error. A positive value would land in the default case as an
// error, so control transfers that return a byte count compare it before they come here.
PipeStatus statusOf(int result) {
    switch (result) {
        case LIBUSB_SUCCESS:
            return PipeStatus::Ok;
        case LIBUSB_ERROR_TIMEOUT:
            return PipeStatus::Timeout;
        case LIBUSB_ERROR_PIPE:
            return PipeStatus::Stall;
        case LIBUSB_ERROR_NO_DEVICE:
            return PipeStatus::NoDevice;
        default:
            return PipeStatus::Error;
    }
}

// libusb reads a timeout of 0 as no limit at all, so a limit of zero or less becomes 1 ms to keep
// the transfer bounded.
unsigned millis(std::chrono::milliseconds limit) {
    return limit.count() <= 0 ? 1u : limit.count() > UINT_MAX ? UINT_MAX : unsigned(limit.count());
}

// The first endpoint of each kind wins. An address of 0 can mark one not yet found, because
// endpoint 0 is the control pipe and is not listed among an interface's endpoints.
std::optional<StillImageInterface> fromAltSetting(const libusb_interface_descriptor& alt) {
    StillImageInterface found;
    found.number = alt.bInterfaceNumber;
    for (int e = 0; e < alt.bNumEndpoints; ++e) {
        const libusb_endpoint_descriptor& ep = alt.endpoint[e];
        const int kind = ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK;
        const bool in = ep.bEndpointAddress & LIBUSB_ENDPOINT_IN;
        if (kind == LIBUSB_TRANSFER_TYPE_BULK && in && !found.bulkIn) {
            found.bulkIn = ep.bEndpointAddress;
            // The low 11 bits hold the packet size, the bits above them something else: 0x0200
            // gives 512. The bulk-in size stands for both directions.
            found.packetSize = ep.wMaxPacketSize & 0x7FF;
        } else if (kind == LIBUSB_TRANSFER_TYPE_BULK && !in && !found.bulkOut) {
            found.bulkOut = ep.bEndpointAddress;
        } else if (kind == LIBUSB_TRANSFER_TYPE_INTERRUPT && in && !found.interruptIn) {
            found.interruptIn = ep.bEndpointAddress;
        }
    }
    // A packet size of 0 is refused here because the session divides by it when it decides on a
    // zero-length packet.
    if (!found.bulkIn || !found.bulkOut || !found.interruptIn || found.packetSize == 0) return std::nullopt;
    return found;
}

}  // namespace

// An exact class match ends both loops at once. A match by endpoints alone is just remembered, so
// a later interface of the right class still wins over it.
std::optional<StillImageInterface> findStillImageInterface(libusb_device* device, bool listedById) {
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != LIBUSB_SUCCESS &&
        libusb_get_config_descriptor(device, 0, &config) != LIBUSB_SUCCESS)
        return std::nullopt;
    std::optional<StillImageInterface> found, byEndpoints;
    for (int i = 0; i < config->bNumInterfaces && !found; ++i) {
        for (int a = 0; a < config->interface[i].num_altsetting && !found; ++a) {
            const libusb_interface_descriptor& alt = config->interface[i].altsetting[a];
            const auto candidate = fromAltSetting(alt);
            if (!candidate) continue;
            if (alt.bInterfaceClass == kStillImageClass && alt.bInterfaceSubClass == kStillImageSubclass &&
                alt.bInterfaceProtocol == kStillImageProtocol)
                found = candidate;
            else if (listedById && !byEndpoints)
                byEndpoints = candidate;
        }
    }
    // The results are copies of plain values, so they outlive the descriptor freed here.
    libusb_free_config_descriptor(config);
    return found ? found : byEndpoints;
}

std::unique_ptr<LibusbPipe> LibusbPipe::open(libusb_device* device, const StillImageInterface& interface,
                                             std::string* error) {
    libusb_device_handle* handle = nullptr;
    int result = libusb_open(device, &handle);
    if (result == LIBUSB_SUCCESS) {
        // The kernel's own driver (usbfs users aside, none binds still-image devices by default)
        // is detached for as long as the interface is claimed.
        libusb_set_auto_detach_kernel_driver(handle, 1);
        // Until the claim succeeds no object owns the handle, so a failed claim has to close it
        // here. After success the pipe's destructor does both steps back.
        result = libusb_claim_interface(handle, interface.number);
        if (result == LIBUSB_SUCCESS) return std::unique_ptr<LibusbPipe>(new LibusbPipe(handle, interface));
        libusb_close(handle);
    }
    if (error) *error = libusb_strerror(result);
    return nullptr;
}

LibusbPipe::~LibusbPipe() {
    // The interface must be released while the handle is still open; with auto-detach set, this
    // also gives it back to the kernel driver.
    libusb_release_interface(handle_, interface_.number);
    libusb_close(handle_);
}

PipeStatus LibusbPipe::bulkOut(const uint8_t* bytes, size_t size, size_t& transferred,
                               std::chrono::milliseconds limit) {
    transferred = 0;
    // libusb takes the length as an int, so a larger size would be cut by the cast below.
    if (size > INT_MAX) return PipeStatus::Error;
    uint8_t none = 0;
    int moved = 0;
    // A zero-length packet arrives with a null pointer, so libusb is given the address of a local
    // byte instead.
    const int result =
        libusb_bulk_transfer(handle_, interface_.bulkOut, size ? const_cast<uint8_t*>(bytes) : &none,
                             int(size), &moved, millis(limit));
    // A transfer that timed out may still have moved some bytes, so the count is set before the
    // status is looked at.
    transferred = moved > 0 ? size_t(moved) : 0;
    return statusOf(result);
}

PipeStatus LibusbPipe::bulkIn(uint8_t* buffer, size_t size, size_t& transferred,
                              std::chrono::milliseconds limit) {
    transferred = 0;
    if (size > INT_MAX) return PipeStatus::Error;
    int moved = 0;
    const int result =
        libusb_bulk_transfer(handle_, interface_.bulkIn, buffer, int(size), &moved, millis(limit));
    transferred = moved > 0 ? std::min(size_t(moved), size) : 0;
    return statusOf(result);
}

PipeStatus LibusbPipe::cancelRequest(uint32_t transactionId) {
    // Code and transaction id go out low byte first: id 0x01020304 is sent as 01 40 04 03 02 01.
    uint8_t data[6] = {uint8_t(kCancelCode),         uint8_t(kCancelCode >> 8),
                       uint8_t(transactionId),       uint8_t(transactionId >> 8),
                       uint8_t(transactionId >> 16), uint8_t(transactionId >> 24)};
    const int result =
        libusb_control_transfer(handle_, LIBUSB_ENDPOINT_OUT | kClassToInterface, kCancelRequest, 0,
                                uint16_t(interface_.number), data, sizeof data, kControlLimitMs);
    return result == int(sizeof data) ? PipeStatus::Ok : statusOf(result < 0 ? result : LIBUSB_ERROR_IO);
}

PipeStatus LibusbPipe::getDeviceStatus(uint16_t& code, bool& endpointHalted) {
    uint8_t data[32] = {};
    const int result =
        libusb_control_transfer(handle_, LIBUSB_ENDPOINT_IN | kClassToInterface, kGetDeviceStatus, 0,
                                uint16_t(interface_.number), data, sizeof data, kControlLimitMs);
    // Two bytes of length and two of code are the least that can be read below.
    if (result < 4) return statusOf(result < 0 ? result : LIBUSB_ERROR_IO);
    // The length counts its own field and the code, and is held to what arrived. The bytes 04 00
    // 01 20 give length 4, code 0x2001 and no halted endpoint.
    const size_t length = std::min<size_t>(size_t(data[0] | data[1] << 8), size_t(result));
    code = uint16_t(data[2] | data[3] << 8);
    // Endpoints that the device reports halted follow the code.
    endpointHalted = length > 4;
    return PipeStatus::Ok;
}

PipeStatus LibusbPipe::deviceReset() {
    return statusOf(libusb_control_transfer(handle_, LIBUSB_ENDPOINT_OUT | kClassToInterface,
                                            kDeviceResetRequest, 0, uint16_t(interface_.number), nullptr, 0,
                                            kControlLimitMs));
}

PipeStatus LibusbPipe::clearHalt() {
    // Both endpoints are cleared even if the first fails; the bulk-in error is the one reported
    // when both do.
    const int in = libusb_clear_halt(handle_, interface_.bulkIn);
    const int out = libusb_clear_halt(handle_, interface_.bulkOut);
    return statusOf(in != LIBUSB_SUCCESS ? in : out);
}

}  // namespace lumetra::usb
