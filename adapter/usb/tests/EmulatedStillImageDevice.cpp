/*
 * Plays a USB still-image camera behind an emulated device node by answering the usbdevfs ioctls
 * that libusb makes. Bulk-out bytes are gathered into containers; a complete operation goes to the
 * responder, and its answer is queued as containers that bulk-in URBs drain. A bulk-in URB waits
 * until there is data or a stall for it, while other URBs finish during their submission; finished
 * ones queue up until a reap collects them. One mutex guards the queues and the logs: onIoctl
 * holds it around all of this work, so the helpers it calls do not lock.
 */
#include "EmulatedStillImageDevice.h"

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace lumetra::usb::emulated {

namespace {

constexpr uint16_t kCommandBlock = 1, kDataBlock = 2, kResponseBlock = 3;
// Little-endian header: length in bytes 0 to 3, type in 4 and 5, code in 6 and 7, transaction id
// in 8 to 11. The length counts the header too.
constexpr size_t kHeaderSize = 12;
constexpr uint8_t kCancelRequest = 0x64, kDeviceResetRequest = 0x66, kGetDeviceStatus = 0x67;

uint32_t u32At(const uint8_t* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
uint16_t u16At(const uint8_t* b) { return uint16_t(b[0] | b[1] << 8); }

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// A view into the resolved data, not a copy: status and length written through it are what the
// caller gets back.
usbdevfs_urb& urbOf(UMockdevIoctlData* data) { return *reinterpret_cast<usbdevfs_urb*>(data->data); }

// The ioctl's argument is the caller's pointer: what it points to, copied here and synced back when
// the ioctl completes; null when it cannot be read.
UMockdevIoctlData* pointee(UMockdevIoctlData* arg, size_t size) {
    GError* error = nullptr;
    UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, size, &error);
    if (error) g_error_free(error);
    return data;
}

}  // namespace

EmulatedStillImageDevice::EmulatedStillImageDevice(Responder responder, std::set<uint16_t> dataOutOperations)
    : responder_(std::move(responder)), dataOutOperations_(std::move(dataOutOperations)) {}

EmulatedStillImageDevice::~EmulatedStillImageDevice() {
    if (!handler_) return;
    // The node may be served again, by another camera plugged in later.
    if (bed_) {
        // Detaching and disconnecting come before the queues are emptied, so that new ioctls stop
        // reaching this object first. bed_ is null when attaching failed, and then only the
        // handler needs releasing.
        umockdev_testbed_detach_ioctl(bed_, node_.c_str(), nullptr);
        g_object_unref(bed_);
    }
    g_signal_handlers_disconnect_by_data(handler_, this);
    std::lock_guard lock(mutex_);
    // URBs still waiting or never reaped hold references that reap() would otherwise have dropped.
    for (std::deque<Urb>* urbs : {&pendingIn_, &done_}) {
        for (const Urb& urb : *urbs) {
            g_object_unref(urb.urb);
            if (urb.buffer) g_object_unref(urb.buffer);
        }
    }
    g_object_unref(handler_);
}

// Call it at most once per object, since handler_ and bed_ each hold a single reference that the
// destructor drops.
bool EmulatedStillImageDevice::attach(UMockdevTestbed* bed, const std::string& node) {
    handler_ = umockdev_ioctl_base_new();
    g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(onIoctl), this);
    GError* error = nullptr;
    const bool attached = umockdev_testbed_attach_ioctl(bed, node.c_str(), handler_, &error);
    if (error) g_error_free(error);
    if (attached) {
        // The reference keeps the testbed alive for the destructor's detach, even when the test
        // has dropped its own by then.
        bed_ = static_cast<UMockdevTestbed*>(g_object_ref(bed));
        node_ = node;
    }
    // Pairs with the acquire load in onIoctl: a handler thread that reads true also sees the
    // writes made before this store.
    attached_.store(true, std::memory_order_release);
    return attached;
}

std::vector<std::string> EmulatedStillImageDevice::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<EmulatedStillImageDevice::Operation> EmulatedStillImageDevice::operations() const {
    std::lock_guard lock(mutex_);
    return operations_;
}

// Runs for each ioctl on the node. `result` holds the return value and errno for the caller, {0,
// 0} unless a case changes it; the ioctl is completed after the lock is released, and TRUE marks
// it as handled.
gboolean EmulatedStillImageDevice::onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    auto& device = *static_cast<EmulatedStillImageDevice*>(self);
    (void)device.attached_.load(std::memory_order_acquire);
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    std::pair<long, int> result{0, 0};
    {
        std::lock_guard lock(device.mutex_);
        switch (request) {
            case USBDEVFS_GET_CAPABILITIES:
                if (UMockdevIoctlData* capabilities = pointee(arg, sizeof(uint32_t))) {
                    // As a current host controller: libusb then sends each transfer as one URB.
                    const uint32_t value = USBDEVFS_CAP_BULK_SCATTER_GATHER | USBDEVFS_CAP_NO_PACKET_SIZE_LIM;
                    std::memcpy(capabilities->data, &value, sizeof value);
                    g_object_unref(capabilities);
                } else {
                    result = {-1, EFAULT};
                }
                break;
            case USBDEVFS_CLAIMINTERFACE:
            case USBDEVFS_RELEASEINTERFACE:
            case USBDEVFS_DISCONNECT_CLAIM:
                break;
            case USBDEVFS_IOCTL:  // a kernel driver to attach again after release: there is none
                result = {-1, ENODATA};
                break;
            case USBDEVFS_CLEAR_HALT:
                if (UMockdevIoctlData* endpoint = pointee(arg, sizeof(unsigned))) {
                    unsigned value = 0;
                    std::memcpy(&value, endpoint->data, sizeof value);
                    // Only logged, for example as "clear-halt 0x81"; the stall itself ends in
                    // serveBulkIn, when a URB has carried it.
                    device.events_.push_back("clear-halt " + hex(value));
                    g_object_unref(endpoint);
                } else {
                    result = {-1, EFAULT};
                }
                break;
            case USBDEVFS_SUBMITURB:
                result = device.submit(arg);
                break;
            case USBDEVFS_REAPURB:
            case USBDEVFS_REAPURBNDELAY:
                result = device.reap(arg);
                break;
            case USBDEVFS_DISCARDURB:
                result = device.discard(arg);
                break;
            default:
                device.events_.push_back("unknown ioctl " + hex(unsigned(request)));
                result = {-1, ENOTTY};
        }
    }
    umockdev_ioctl_client_complete(client, result.first, result.second);
    return TRUE;
}

// The result is that of the ioctl, not of the transfer: a transfer that fails still returns {0, 0}
// here and carries its error in the URB's status, which the caller sees on reaping.
std::pair<long, int> EmulatedStillImageDevice::submit(UMockdevIoctlData* arg) {
    UMockdevIoctlData* urbData = pointee(arg, sizeof(usbdevfs_urb));
    if (!urbData) return {-1, EFAULT};
    const usbdevfs_urb& submitted = urbOf(urbData);
    UMockdevIoctlData* buffer = nullptr;
    if (submitted.buffer_length > 0) {
        GError* error = nullptr;
        buffer = umockdev_ioctl_data_resolve(urbData, offsetof(usbdevfs_urb, buffer),
                                             size_t(submitted.buffer_length), &error);
        if (error) g_error_free(error);
        if (!buffer) {
            g_object_unref(urbData);
            return {-1, EFAULT};
        }
    }
    // From here the Urb carries both references, until reap() or the destructor drops them.
    const Urb urb{urbData, buffer};
    if (submitted.type == USBDEVFS_URB_TYPE_CONTROL) {
        control(urb);
    } else if (submitted.type != USBDEVFS_URB_TYPE_BULK) {
        finish(urb, -EINVAL, 0);
    } else if (submitted.endpoint & 0x80) {
        pendingIn_.push_back(urb);
        serveBulkIn();
    } else {
        const size_t size = size_t(submitted.buffer_length);
        events_.push_back("bulk-out " + std::to_string(size));
        // This may produce the answer at once, so waiting bulk-in URBs can enter done_ ahead of
        // this one.
        receive(buffer ? buffer->data : nullptr, size);
        finish(urb, 0, int(size));
    }
    return {0, 0};
}

std::pair<long, int> EmulatedStillImageDevice::reap(UMockdevIoctlData* arg) {
    if (done_.empty()) return {-1, EAGAIN};
    UMockdevIoctlData* slot = pointee(arg, sizeof(void*));
    if (!slot) return {-1, EFAULT};
    // Taken off the queue only once the slot is readable, so after EFAULT the URB is still there
    // for the next reap.
    const Urb urb = done_.front();
    done_.pop_front();
    // The caller gets the address of its own URB back, with status, length and data synced to it.
    umockdev_ioctl_data_set_ptr(slot, 0, urb.urb);
    g_object_unref(slot);
    g_object_unref(urb.urb);
    if (urb.buffer) g_object_unref(urb.buffer);
    return {0, 0};
}

std::pair<long, int> EmulatedStillImageDevice::discard(UMockdevIoctlData* arg) {
    // The argument is the URB's address itself.
    unsigned long address = 0;
    // Shorter data fills only part of `address` and the rest stays zero. A negative data_len
    // counts as 0, since the cast to size_t would make it huge.
    std::memcpy(&address, arg->data, std::min(sizeof address, size_t(std::max(arg->data_len, 0))));
    const auto found = std::find_if(pendingIn_.begin(), pendingIn_.end(),
                                    [&](const Urb& urb) { return urb.urb->client_addr == address; });
    // Only a waiting bulk-in URB can be discarded; one already in done_ gives EINVAL and is reaped
    // with the status it has.
    if (found == pendingIn_.end()) return {-1, EINVAL};
    const Urb urb = *found;
    pendingIn_.erase(found);
    // A discarded URB still has to be reaped, so it goes through done_ like the others.
    finish(urb, -ENOENT, 0);
    return {0, 0};
}

// Hands the URB's references over to done_. A bulk-in URB must have left pendingIn_ by the time
// the lock is released, or they would be dropped twice.
void EmulatedStillImageDevice::finish(Urb urb, int status, int actualLength) {
    urbOf(urb.urb).status = status;
    urbOf(urb.urb).actual_length = actualLength;
    done_.push_back(urb);
}

// The buffer starts with the 8-byte setup packet and the data stage follows at offset 8, so the
// lengths checked below are 8 plus the data. The length reported to finish() counts the data
// alone.
void EmulatedStillImageDevice::control(Urb urb) {
    if (!urb.buffer || urb.buffer->data_len < 8) {
        finish(urb, -EINVAL, 0);
        return;
    }
    uint8_t* setup = urb.buffer->data;
    const uint8_t request = setup[1];
    const uint16_t value = u16At(setup + 2), index = u16At(setup + 4), length = u16At(setup + 6);
    events_.push_back("control " + hex(request) + " " + hex(value) + " " + hex(index) + " " +
                      std::to_string(length));
    // 14 is the setup packet plus 6 data bytes, with the transaction id 2 bytes into the data.
    // Cancelling drops queued answers, the read position and any awaited data block; waiting
    // bulk-in URBs stay for the next answer.
    if (request == kCancelRequest && length == 6 && urb.buffer->data_len >= 14) {
        events_.push_back("cancel " + std::to_string(u32At(setup + 10)));
        inContainers_.clear();
        inOffset_ = 0;
        dataExpected_ = false;
        finish(urb, 0, 6);
    } else if (request == kGetDeviceStatus && length >= 4 && urb.buffer->data_len >= 12) {
        // The first two bytes are the block's own length, 4; 0x01, 0x20 is the code, low byte
        // first.
        const uint8_t ready[4] = {4, 0, 0x01, 0x20};  // 0x2001: ready
        std::memcpy(setup + 8, ready, sizeof ready);
        finish(urb, 0, 4);
    } else if (request == kDeviceResetRequest) {
        inContainers_.clear();
        inOffset_ = 0;
        finish(urb, 0, 0);
    } else {
        finish(urb, -EPIPE, 0);  // a request the camera does not know stalls the control pipe
    }
}

// Transfers need not match containers: bytes collect until a whole one is there. If 10 bytes of a
// 16-byte command arrive, the loop waits; 6 more complete it, and it is cut off the front before
// the next is looked for.
void EmulatedStillImageDevice::receive(const uint8_t* bytes, size_t size) {
    if (size) outBytes_.insert(outBytes_.end(), bytes, bytes + size);
    while (outBytes_.size() >= kHeaderSize) {
        const size_t length = u32At(outBytes_.data());
        // A length of 0 would erase nothing and loop forever. With no way to find the next
        // container's start, everything collected is dropped.
        if (length < kHeaderSize) {
            events_.push_back("bad container");
            outBytes_.clear();
            return;
        }
        if (outBytes_.size() < length) return;
        const std::vector<uint8_t> container(outBytes_.begin(), outBytes_.begin() + std::ptrdiff_t(length));
        outBytes_.erase(outBytes_.begin(), outBytes_.begin() + std::ptrdiff_t(length));
        const uint16_t type = u16At(&container[4]), code = u16At(&container[6]);
        const uint32_t transactionId = u32At(&container[8]);
        if (type == kCommandBlock) {
            Operation operation{code, transactionId, {}, {}};
            for (size_t at = kHeaderSize; at + 4 <= container.size(); at += 4)
                operation.parameters.push_back(u32At(&container[at]));
            // An operation listed as data-out is answered only when a data block with the same
            // transaction id arrives; the others are answered now.
            if (dataOutOperations_.count(code)) {
                waitingForData_ = operation;
                dataExpected_ = true;
            } else {
                answer(operation);
            }
        } else if (type == kDataBlock && dataExpected_ && transactionId == waitingForData_.transactionId) {
            waitingForData_.dataOut.assign(container.begin() + kHeaderSize, container.end());
            dataExpected_ = false;
            answer(waitingForData_);
        } else {
            events_.push_back("unexpected container " + hex(type));
        }
    }
}

void EmulatedStillImageDevice::answer(const Operation& operation) {
    operations_.push_back(operation);
    // Called while onIoctl holds mutex_, which events() and operations() also take, so a responder
    // should not call them.
    const Answer answer = responder_(operation);
    if (answer.stall) {
        stallBulkIn_ = true;
    } else {
        // Empty data means no data block, just the response. The data block repeats the
        // operation's code, while the response block carries the response code.
        if (!answer.dataIn.empty())
            queueContainer(kDataBlock, operation.code, operation.transactionId, answer.dataIn);
        queueContainer(kResponseBlock, answer.response, operation.transactionId, {});
    }
    serveBulkIn();
}

void EmulatedStillImageDevice::queueContainer(uint16_t type, uint16_t code, uint32_t transactionId,
                                              const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> container;
    const uint32_t length = uint32_t(kHeaderSize + payload.size());
    for (int i = 0; i < 4; ++i) container.push_back(uint8_t(length >> (8 * i)));
    container.insert(container.end(), {uint8_t(type), uint8_t(type >> 8), uint8_t(code), uint8_t(code >> 8)});
    for (int i = 0; i < 4; ++i) container.push_back(uint8_t(transactionId >> (8 * i)));
    container.insert(container.end(), payload.begin(), payload.end());
    inContainers_.push_back(std::move(container));
}

// Each waiting bulk-in URB takes what is left of the front container, up to its own length.
void EmulatedStillImageDevice::serveBulkIn() {
    while (!pendingIn_.empty()) {
        const Urb urb = pendingIn_.front();
        // A stall goes ahead of queued containers and fails exactly one URB; with none waiting,
        // the flag stays set for the next one.
        if (stallBulkIn_) {
            stallBulkIn_ = false;
            pendingIn_.pop_front();
            finish(urb, -EPIPE, 0);
            continue;
        }
        if (inContainers_.empty()) return;
        const std::vector<uint8_t>& container = inContainers_.front();
        const size_t room = urb.buffer ? size_t(urb.buffer->data_len) : 0;
        // A URB takes from one container only. With room for 512 bytes, a 1000-byte container
        // fills one URB with 512 and gives the next 488, which finishes it.
        const size_t moved = std::min(room, container.size() - inOffset_);
        if (moved) std::memcpy(urb.buffer->data, container.data() + inOffset_, moved);
        inOffset_ += moved;
        if (inOffset_ == container.size()) {
            // `container` refers to the removed element from here on, so only `moved` is used
            // below.
            inContainers_.pop_front();
            inOffset_ = 0;
        }
        pendingIn_.pop_front();
        finish(urb, 0, int(moved));
    }
}

}  // namespace lumetra::usb::emulated
