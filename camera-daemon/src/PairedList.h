// The paired-device list: the cameras paired with this computer and the
// present ones this daemon acknowledges, each in one of six states, kept in
// the list file whenever the paired entries change.
#pragma once

#include <orvel/mutex.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nimbrel {

enum PairedState : uint32_t {
    tzClosed = 0,
    tzUnpairedPlugged = 1,
    tzPairedUnpluggedDisabled = 2,
    tzPairedUnpluggedEnabled = 3,
    tzPairedPluggedDisabled = 4,
    tzPairedPluggedEnabled = 5,
};

enum PairedEvent : uint32_t { evPlugged = 0, evUnplugged, evPair, evRemove, evEnable, evDisable };

bool IsPaired(uint32_t state);
bool IsPlugged(uint32_t state);
// Also set for an unpaired present camera, as clients expect.
bool IsEnabledFlag(uint32_t state);

// Texts are kept whole up to these lengths (the client record holds 63).
constexpr size_t kPairedFieldMax = 63;
constexpr size_t kPairedPathMax = 255;
// The text cut to at most `max` characters (one of the limits above).
std::wstring CutToLength(const std::wstring& text, size_t max);

struct PairedDevice {
    uint32_t state = tzClosed;
    std::wstring deviceId;  // as the transport reports it; the one key of an entry
    std::wstring friendlyName;
    std::wstring vendorId;
    std::wstring productId;
    std::wstring devicePath;
};

// Fields an event may bring along; an absent one is left as stored.
struct PairedFields {
    std::optional<std::wstring> friendlyName;
    std::optional<std::wstring> devicePath;
    std::optional<std::wstring> vendorId;
    std::optional<std::wstring> productId;
};

// Node primitives over the list's entries (kept in insertion order): put a
// node after the one at `after`, or in the place of the one at `at`. False,
// with the list unchanged, when the position is not in the list.
bool ListInsertAfter(std::vector<PairedDevice>& list, size_t after, PairedDevice node);
bool ListReplace(std::vector<PairedDevice>& list, size_t at, PairedDevice node);

// An identifier this list can keep and write as one word of the list file.
bool IsAcceptableDeviceId(const std::wstring& id);

class PairedList {
public:
    // An empty file path keeps the list in memory only.
    PairedList(std::string listFile, size_t maxEntries);

    // Reads the list file; a missing file leaves the list empty.
    void Load();
    // Applies an event to the entry with this identifier. False when the
    // identifier is refused or the list is full.
    bool SendEvent(const std::wstring& deviceId, const PairedFields& fields, PairedEvent event);
    bool IsPairedAndEnabled(const std::wstring& deviceId) const;

    enum class AddResult { Added, Existed, Updated, Refused };
    // Adds a camera paired by the set-up application (state 2 or 3). In a
    // full list it takes the place of an unpaired camera: announcements of
    // cameras nobody paired never keep a paired one out.
    AddResult AddPaired(const PairedDevice& record);

    std::optional<PairedDevice> Find(const std::wstring& deviceId) const;
    std::vector<PairedDevice> Snapshot() const;
    void Clear();

private:
    PairedDevice* FindLocked(const std::wstring& deviceId) ORVEL_REQUIRES(m_mutex);
    bool EvictUnpairedLocked() ORVEL_REQUIRES(m_mutex);
    void WriteFileLocked() const ORVEL_REQUIRES(m_mutex);

    const std::string m_listFile;
    const size_t m_maxEntries;
    mutable orvel::Mutex m_mutex;
    std::vector<PairedDevice> m_entries ORVEL_GUARDED_BY(m_mutex);  // insertion order
};

}  // namespace nimbrel
