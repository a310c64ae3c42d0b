#include "PairedList.h"

#include "DaemonLog.h"
#include "PairedListFile.h"
#include "TextFile.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace nimbrel {

namespace {

constexpr uint32_t kFreed = 0xFFFFFFFF;
constexpr uint32_t kUnchanged = 0xFFFFFFFE;

const char* const kStateNames[] = {"tzClosed",
                                   "tzUnpairedPlugged",
                                   "tzPairedUnpluggedDisabled",
                                   "tzPairedUnpluggedEnabled",
                                   "tzPairedPluggedDisabled",
                                   "tzPairedPluggedEnabled"};

// The state an event leads to; kUnchanged for every pair the table does not list.
uint32_t NextState(uint32_t state, PairedEvent event) {
    static const uint32_t table[6][6] = {
        // evPlugged, evUnplugged, evPair, evRemove, evEnable, evDisable
        {tzUnpairedPlugged, kUnchanged, kUnchanged, kUnchanged, kUnchanged, kUnchanged},
        {kUnchanged, kFreed, tzPairedPluggedEnabled, kUnchanged, kUnchanged, kUnchanged},
        {tzPairedPluggedDisabled, kUnchanged, kUnchanged, kFreed, tzPairedUnpluggedEnabled, kUnchanged},
        {tzPairedPluggedEnabled, kUnchanged, kUnchanged, kFreed, kUnchanged, tzPairedUnpluggedDisabled},
        {kUnchanged, tzPairedUnpluggedDisabled, kUnchanged, tzUnpairedPlugged, tzPairedPluggedEnabled,
         kUnchanged},
        {kUnchanged, tzPairedUnpluggedEnabled, kUnchanged, tzUnpairedPlugged, kUnchanged,
         tzPairedPluggedDisabled},
    };
    if (state > tzPairedPluggedEnabled || event > evDisable) return kUnchanged;
    return table[state][event];
}

// What the list file records of an entry: paired, and then enabled.
int FileView(uint32_t state) {
    if (!IsPaired(state)) return 0;
    return IsEnabledFlag(state) ? 2 : 1;
}

// The list file keeps each character's low 8 bits: what a character becomes there.
uint8_t WrittenByte(wchar_t c) { return static_cast<uint8_t>(static_cast<uint32_t>(c) & 0xFF); }

bool IsControlByte(uint8_t b) { return b < 0x20 || b == 0x7F; }

// Only characters up to U+00FF are written as themselves.
bool FitsOneByte(wchar_t c) { return static_cast<uint32_t>(c) <= 0xFF; }

// A name is written as one field: line breaks and quotes could shift or forge the others,
// and a wider character would read back as another one.
std::wstring CleanName(const std::wstring& name) {
    std::wstring clean = CutToLength(name, kPairedFieldMax);
    for (wchar_t& c : clean) {
        if (IsControlByte(WrittenByte(c)))
            c = L' ';
        else if (WrittenByte(c) == '"')
            c = L'\'';
        else if (!FitsOneByte(c))
            c = L'?';
    }
    return clean;
}

// Vendor IDs are one word of the file; product IDs run to the end of the line
// (after the blanks that separate them, so they cannot begin with one).
std::wstring CleanWord(const std::wstring& text, bool allowSpaces) {
    std::wstring clean;
    for (wchar_t c : CutToLength(text, kPairedFieldMax)) {
        uint8_t b = WrittenByte(c);
        if (IsControlByte(b) || b == '"' || (b == ' ' && (!allowSpaces || clean.empty()))) continue;
        clean.push_back(FitsOneByte(c) ? c : L'?');
    }
    return clean;
}

}  // namespace

std::wstring CutToLength(const std::wstring& text, size_t max) {
    return text.substr(0, std::min(text.size(), max));
}

bool IsPaired(uint32_t state) {
    return state >= tzPairedUnpluggedDisabled && state <= tzPairedPluggedEnabled;
}

bool IsPlugged(uint32_t state) {
    return state == tzUnpairedPlugged || state == tzPairedPluggedDisabled || state == tzPairedPluggedEnabled;
}

bool IsEnabledFlag(uint32_t state) {
    return state == tzUnpairedPlugged || state == tzPairedUnpluggedEnabled || state == tzPairedPluggedEnabled;
}

bool IsAcceptableDeviceId(const std::wstring& id) {
    if (id.empty() || id.size() > kPairedFieldMax) return false;
    // The identifier is the key: it must read back from the list file exactly as it is.
    return std::none_of(id.begin(), id.end(), [](wchar_t c) {
        uint8_t b = WrittenByte(c);
        return IsControlByte(b) || b == ' ' || !FitsOneByte(c);
    });
}

PairedList::PairedList(std::string listFile, size_t maxEntries)
    : m_listFile(std::move(listFile)), m_maxEntries(maxEntries) {}

void PairedList::Load() {
    if (m_listFile.empty()) return;
    std::ifstream in(m_listFile, std::ios::binary);
    if (!in) return;
    // A paired list holds at most a few hundred short lines.
    constexpr size_t kMaxFile = 1 << 20;
    std::string text;
    text.resize(kMaxFile);
    in.read(text.data(), kMaxFile);
    text.resize(static_cast<size_t>(in.gcount()));
    orvel::MutexLock lock(m_mutex);
    for (PairedDevice& device : ParsePairedListFile(text)) {
        if (m_entries.size() >= m_maxEntries || FindLocked(device.deviceId) != nullptr) continue;
        device.friendlyName = CleanName(device.friendlyName);
        device.vendorId = CleanWord(device.vendorId, false);
        device.productId = CleanWord(device.productId, true);
        DebugLog("Nimbrel: loading paired device %ls %s vid=%ls pid=%ls %s\n", device.friendlyName.c_str(),
                 orvel::escapedForLog(device.deviceId).c_str(), device.vendorId.c_str(),
                 device.productId.c_str(), device.state == tzPairedUnpluggedEnabled ? "ENABLED" : "DISABLED");
        m_entries.push_back(std::move(device));
    }
}

PairedDevice* PairedList::FindLocked(const std::wstring& deviceId) {
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [&](const PairedDevice& d) { return d.deviceId == deviceId; });
    return it == m_entries.end() ? nullptr : &*it;
}

bool PairedList::SendEvent(const std::wstring& deviceId, const PairedFields& fields, PairedEvent event) {
    if (!IsAcceptableDeviceId(deviceId)) return false;
    orvel::MutexLock lock(m_mutex);
    PairedDevice* entry = FindLocked(deviceId);
    if (entry == nullptr) {
        // Only a plug event makes an entry; nothing else could lead it out of tzClosed.
        if (event != evPlugged) return true;
        if (m_entries.size() >= m_maxEntries) return false;
        m_entries.push_back(PairedDevice{tzClosed, deviceId, {}, {}, {}, {}});
        entry = &m_entries.back();
    }
    DebugLog("Nimbrel: SendEvent %s", kStateNames[entry->state]);
    bool rewrite = false;
    if (fields.friendlyName) {
        std::wstring name = CleanName(*fields.friendlyName);
        if (name != entry->friendlyName) {
            entry->friendlyName = name;
            rewrite = IsPaired(entry->state);
        }
    }
    if (fields.devicePath) entry->devicePath = CutToLength(*fields.devicePath, kPairedPathMax);
    if (fields.vendorId) entry->vendorId = CleanWord(*fields.vendorId, false);
    if (fields.productId) entry->productId = CleanWord(*fields.productId, true);
    uint32_t next = NextState(entry->state, event);
    if (next == kFreed) {
        rewrite = rewrite || IsPaired(entry->state);
        m_entries.erase(m_entries.begin() + (entry - m_entries.data()));
    } else if (next != kUnchanged) {
        rewrite = rewrite || FileView(next) != FileView(entry->state);
        entry->state = next;
    }
    if (rewrite) WriteFileLocked();
    return true;
}

bool PairedList::IsPairedAndEnabled(const std::wstring& deviceId) const {
    orvel::MutexLock lock(m_mutex);
    auto* entry = const_cast<PairedList*>(this)->FindLocked(deviceId);
    return entry != nullptr &&
           (entry->state == tzPairedUnpluggedEnabled || entry->state == tzPairedPluggedEnabled);
}

PairedList::AddResult PairedList::AddPaired(const PairedDevice& record) {
    if (!IsAcceptableDeviceId(record.deviceId) || !IsPaired(record.state)) return AddResult::Refused;
    bool enabled = record.state == tzPairedUnpluggedEnabled;
    orvel::MutexLock lock(m_mutex);
    PairedDevice* entry = FindLocked(record.deviceId);
    if (entry == nullptr) {
        if (m_entries.size() >= m_maxEntries && !EvictUnpairedLocked()) return AddResult::Refused;
        PairedDevice device{enabled ? tzPairedUnpluggedEnabled : tzPairedUnpluggedDisabled,
                            record.deviceId,
                            CleanName(record.friendlyName),
                            CleanWord(record.vendorId, false),
                            CleanWord(record.productId, true),
                            {}};
        m_entries.push_back(std::move(device));
        WriteFileLocked();
        return AddResult::Added;
    }
    if (IsPaired(entry->state)) return AddResult::Existed;
    entry->state = entry->state == tzUnpairedPlugged
                       ? (enabled ? tzPairedPluggedEnabled : tzPairedPluggedDisabled)
                       : (enabled ? tzPairedUnpluggedEnabled : tzPairedUnpluggedDisabled);
    WriteFileLocked();
    return AddResult::Updated;
}

bool PairedList::EvictUnpairedLocked() {
    // The oldest present camera nobody paired: it comes back with its next announcement.
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [](const PairedDevice& d) { return d.state == tzUnpairedPlugged; });
    if (it == m_entries.end()) return false;
    WarningLog("Nimbrel: list full, dropping unpaired %ls", it->deviceId.c_str());
    m_entries.erase(it);
    return true;
}

std::optional<PairedDevice> PairedList::Find(const std::wstring& deviceId) const {
    orvel::MutexLock lock(m_mutex);
    auto* entry = const_cast<PairedList*>(this)->FindLocked(deviceId);
    if (entry == nullptr) return std::nullopt;
    return *entry;
}

std::vector<PairedDevice> PairedList::Snapshot() const {
    orvel::MutexLock lock(m_mutex);
    return m_entries;
}

void PairedList::Clear() {
    orvel::MutexLock lock(m_mutex);
    m_entries.clear();
}

void PairedList::WriteFileLocked() const {
    if (m_listFile.empty()) return;
    // A failed rewrite leaves the file as it was; the list in memory keeps the change.
    WriteTextFile(m_listFile, FormatPairedListFile(m_entries));
}

bool ListInsertAfter(std::vector<PairedDevice>& list, size_t after, PairedDevice node) {
    if (after >= list.size()) return false;
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(after) + 1, std::move(node));
    return true;
}

bool ListReplace(std::vector<PairedDevice>& list, size_t at, PairedDevice node) {
    if (at >= list.size()) return false;
    list[at] = std::move(node);
    return true;
}

}  // namespace nimbrel
