// A control connection held in memory: requests come from a byte string,
// replies are collected.
#pragma once

#include "ControlMessages.h"

#include <cstring>
#include <utility>

namespace nimbrel {

// Stands in for a client of the control connection: header and body reads take bytes in order from
// one input string, and replies, including the one that confirms a subscription, are appended to
// output. A test fills the input, lets the message code run against it and then looks at output,
// subscribed and the calls noted by RecordingDaemon.
class MemoryPeer : public ControlPeer {
public:
    explicit MemoryPeer(std::vector<uint8_t> input, bool mayChange = true)
        : m_input(std::move(input)), m_mayChange(mayChange) {}

    bool ReadHeader(uint8_t* header) override { return Take(header, 8); }
    bool ReadBody(uint8_t* body, size_t size) override { return Take(body, size); }
    bool Send(const std::vector<uint8_t>& message) override {
        output.insert(output.end(), message.begin(), message.end());
        return true;
    }
    bool SubscribeToNotices(const std::vector<uint8_t>& reply) override {
        subscribed = true;
        return Send(reply);
    }
    bool MayChangeState() const override { return m_mayChange; }
    std::optional<uid_t> PeerUid() const override { return uid; }

    std::vector<uint8_t> output;
    bool subscribed = false;
    std::optional<uid_t> uid;

private:
    bool Take(uint8_t* dest, size_t size) {
        // A read is all or nothing: with too few bytes left it fails and consumes none. m_pos
        // never passes the size of the input, so the subtraction cannot wrap.
        if (m_input.size() - m_pos < size) return false;
        // An empty vector may have a null data pointer, which memcpy must not get even for zero
        // bytes.
        if (size != 0) std::memcpy(dest, m_input.data() + m_pos, size);
        m_pos += size;
        return true;
    }

    std::vector<uint8_t> m_input;
    size_t m_pos = 0;
    bool m_mayChange;
};

// A daemon whose transport answers every open with one status.
class RecordingDaemon : public DaemonControl {
public:
    uint32_t OpenDevice(const std::wstring& devicePath) override {
        openedPaths.push_back(devicePath);
        return openStatus;
    }
    void Resync() override { ++resyncs; }
    // Hands the name out once; a second call gets an empty string.
    std::wstring TakeStartedDevice() override { return std::exchange(startedDevice, std::wstring()); }
    void Quit() override { quit = true; }

    uint32_t openStatus = 0;
    std::vector<std::wstring> openedPaths;
    int resyncs = 0;
    std::wstring startedDevice;
    bool quit = false;
};

}  // namespace nimbrel
