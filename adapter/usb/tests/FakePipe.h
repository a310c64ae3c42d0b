// A scripted still-image interface below the pipe seam: what the device sends on bulk-in, how
// each transfer ends, and a log of everything the session did.
#pragma once

#include <deque>
#include <string>
#include <variant>
#include <vector>

#include "AdapterUsb/UsbPipe.h"

namespace lumetra::usb::test {

using Bytes = std::vector<uint8_t>;

inline Bytes container(uint16_t type, uint16_t code, uint32_t transactionId, const Bytes& payload = {}) {
    Bytes b;
    const uint32_t length = uint32_t(12 + payload.size());
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(length >> (8 * i)));
    b.insert(b.end(), {uint8_t(type), uint8_t(type >> 8), uint8_t(code), uint8_t(code >> 8)});
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(transactionId >> (8 * i)));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}
inline Bytes response(uint16_t code, uint32_t transactionId, std::vector<uint32_t> params = {}) {
    Bytes payload;
    for (uint32_t p : params)
        for (int i = 0; i < 4; ++i) payload.push_back(uint8_t(p >> (8 * i)));
    return container(3, code, transactionId, payload);
}
inline Bytes dataBlock(uint16_t code, uint32_t transactionId, const Bytes& payload) {
    return container(2, code, transactionId, payload);
}
inline uint32_t transactionIdOf(const Bytes& b) {
    return b.size() < 12 ? 0 : uint32_t(b[8] | b[9] << 8 | b[10] << 16 | uint32_t(b[11]) << 24);
}

class FakePipe : public UsbPipe {
public:
    // What the device does on bulk-in: bytes (read across as many transfers as they need) or a
    // failed transfer.
    std::deque<std::variant<Bytes, PipeStatus>> in;
    std::deque<PipeStatus> outStatus;   // how the next bulk-out transfers end; Ok when empty
    std::vector<Bytes> out;             // every bulk-out transfer, zero-length packets included
    std::vector<std::string> requests;  // class requests and clear halts, in order
    std::deque<uint16_t> deviceStatus;  // answers to get device status; 0x2001 when empty
    bool takesCancel = true;
    size_t packetSize = 512;

    size_t maxPacketSize() const override { return packetSize; }
    PipeStatus bulkOut(const uint8_t* bytes, size_t size, size_t& transferred,
                       std::chrono::milliseconds) override {
        transferred = 0;
        if (!outStatus.empty()) {
            const PipeStatus status = outStatus.front();
            outStatus.pop_front();
            if (status != PipeStatus::Ok) return status;
        }
        out.emplace_back(bytes, bytes + size);
        transferred = size;
        return PipeStatus::Ok;
    }
    PipeStatus bulkIn(uint8_t* buffer, size_t size, size_t& transferred, std::chrono::milliseconds) override {
        transferred = 0;
        if (in.empty()) return PipeStatus::Timeout;
        if (auto* status = std::get_if<PipeStatus>(&in.front())) {
            const PipeStatus s = *status;
            in.pop_front();
            return s;
        }
        Bytes& next = std::get<Bytes>(in.front());
        transferred = std::min(size, next.size());
        std::copy(next.begin(), next.begin() + transferred, buffer);
        next.erase(next.begin(), next.begin() + transferred);
        if (next.empty()) in.pop_front();
        return PipeStatus::Ok;
    }
    PipeStatus cancelRequest(uint32_t transactionId) override {
        requests.push_back("cancel " + std::to_string(transactionId));
        return takesCancel ? PipeStatus::Ok : PipeStatus::Stall;
    }
    PipeStatus getDeviceStatus(uint16_t& code, bool& halted) override {
        requests.push_back("status");
        code = 0x2001;
        if (!deviceStatus.empty()) {
            code = deviceStatus.front();
            deviceStatus.pop_front();
        }
        halted = false;
        return PipeStatus::Ok;
    }
    PipeStatus deviceReset() override {
        requests.push_back("reset");
        return PipeStatus::Ok;
    }
    PipeStatus clearHalt() override {
        requests.push_back("clear halt");
        return PipeStatus::Ok;
    }
};

}  // namespace lumetra::usb::test
