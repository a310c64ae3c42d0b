// The open cameras by device path and host location, and the numbering of new locations.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>

#include "orvel/mutex.h"

namespace kavrel {

class LocationList {
public:
    // The next free location from `start` (the clock's seconds): neither 0, nor listed, nor `inUse`.
    uint32_t NextFreeLocation(uint32_t start, const std::function<bool(uint32_t)>& inUse);
    void Add(const std::wstring& devicePath, uint32_t locationID);
    // Unlinks the oldest entry with that path; its location, or nothing.
    std::optional<uint32_t> Remove(const std::wstring& devicePath);
    bool Empty();
    size_t Size();

private:
    struct Entry {
        std::wstring devicePath;
        uint32_t locationID;
    };
    orvel::RecursiveMutex m_lock;
    std::list<Entry> m_entries ORVEL_GUARDED_BY(m_lock);
};

}  // namespace kavrel
