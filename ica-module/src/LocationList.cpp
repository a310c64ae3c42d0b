/*
 * Pairs device paths with location numbers, each method holding one recursive lock for its own
 * duration. NextFreeLocation only proposes a number; it counts as taken once Add has listed it, so
 * the two calls belong together.
 */
#include "LocationList.h"

#include <algorithm>

namespace kavrel {

uint32_t LocationList::NextFreeLocation(uint32_t start, const std::function<bool(uint32_t)>& inUse) {
    orvel::RecursiveMutexLock lock(m_lock);
    uint32_t candidate = start;
    auto listed = [this](uint32_t id) ORVEL_REQUIRES(m_lock) {
        return std::any_of(m_entries.begin(), m_entries.end(),
                           [id](const Entry& e) { return e.locationID == id; });
    };
    while (candidate == 0 || listed(candidate) || (inUse && inUse(candidate))) ++candidate;
    return candidate;
}

void LocationList::Add(const std::wstring& devicePath, uint32_t locationID) {
    orvel::RecursiveMutexLock lock(m_lock);
    m_entries.push_back({devicePath, locationID});
}

std::optional<uint32_t> LocationList::Remove(const std::wstring& devicePath) {
    orvel::RecursiveMutexLock lock(m_lock);
    // Entries are appended, so with duplicate paths the first match is the oldest.
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [&](const Entry& e) { return e.devicePath == devicePath; });
    if (it == m_entries.end()) return std::nullopt;
    uint32_t location = it->locationID;
    m_entries.erase(it);
    return location;
}

bool LocationList::Empty() {
    orvel::RecursiveMutexLock lock(m_lock);
    return m_entries.empty();
}

size_t LocationList::Size() {
    orvel::RecursiveMutexLock lock(m_lock);
    return m_entries.size();
}

}  // namespace kavrel
