// A transport whose connect answers come from a script.
#pragma once

#include "Ptpsock/PtpiTransport.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace nimbrel {

// Answers the calls of a C-style transport table without a device: the constructor fills the table
// with captureless lambdas, and each of them finds this object again through the wrapper around
// the transport that get() hands out. A plain connect is counted, its path recorded and its status
// taken from the script, while a held-only look just asks the set of held paths. One mutex guards
// the script, the paths and the held set, so connects may come from other threads while a test
// reads or changes them.
class FakeTransport {
public:
    FakeTransport() {
        m_vtbl.GetVersion = [](PtpiTransport* t, uint32_t* version) -> PtpiStatus {
            *version = Self(t)->version;
            return 0;
        };
        m_vtbl.ConnectDev = [](PtpiTransport* t, const wchar_t* path, uint32_t flags) -> PtpiStatus {
            if (flags & PTPI_CONNECT_HELD_ONLY) return Self(t)->Held(path);
            return Self(t)->Connect(path);
        };
        m_vtbl.CreateDev = [](PtpiTransport* t, const wchar_t*, uint32_t, PtpiDev** dev) -> PtpiStatus {
            *dev = nullptr;
            return Self(t)->createStatus;
        };
        // Both pointers lead into this object, so what get() returns is valid only as long as the
        // FakeTransport lives.
        m_transport.self.vtbl = &m_vtbl;
        m_transport.owner = this;
    }

    PtpiTransport* get() { return &m_transport.self; }

    // Statuses for the next connects; once used up, connects succeed.
    void ScriptConnects(std::vector<PtpiStatus> statuses) {
        std::lock_guard lock(m_mutex);
        m_script.assign(statuses.begin(), statuses.end());
    }
    void AlwaysBusy() { m_alwaysBusy = true; }
    // Whether a session of another process holds the camera at `path`.
    void HoldInSession(const std::wstring& path, bool held) {
        std::lock_guard lock(m_mutex);
        if (held)
            m_held.insert(path);
        else
            m_held.erase(path);
    }

    std::vector<std::wstring> connected() {
        std::lock_guard lock(m_mutex);
        return m_connected;
    }
    std::atomic<int> connects{0};
    std::atomic<int> heldLooks{0};
    std::atomic<uint32_t> version{0x20004};  // read by the manager's threads while a test changes it
    PtpiStatus createStatus = 0;

private:
    // self must stay the first member: Self() casts its address back to the Wrapper to reach
    // owner.
    struct Wrapper {
        PtpiTransport self;
        FakeTransport* owner;
    };
    static FakeTransport* Self(PtpiTransport* t) { return reinterpret_cast<Wrapper*>(t)->owner; }

    PtpiStatus Connect(const wchar_t* path) {
        ++connects;
        std::lock_guard lock(m_mutex);
        m_connected.push_back(path);
        // Tested before the script, so scripted statuses are not used up meanwhile.
        if (m_alwaysBusy) return 0x800700AA;
        if (m_script.empty()) return 0;
        PtpiStatus status = m_script.front();
        m_script.pop_front();
        return status;
    }

    PtpiStatus Held(const wchar_t* path) {
        ++heldLooks;
        std::lock_guard lock(m_mutex);
        return m_held.contains(path) ? 0x800700AA : 0;
    }

    PtpiTransportVtbl m_vtbl{};
    Wrapper m_transport{};
    std::mutex m_mutex;
    std::deque<PtpiStatus> m_script;
    std::vector<std::wstring> m_connected;
    std::set<std::wstring> m_held;
    std::atomic<bool> m_alwaysBusy{false};
};

}  // namespace nimbrel
