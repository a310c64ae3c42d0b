// What the system says of an item at a path: its kind flags, type and creator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Borrin/CFBundle.h"

namespace borrin {

struct ItemInfo {
    std::uint32_t flags = 0;
    OSType type = 0;
    OSType creator = 0;
    std::string extension;
};

// Nothing when no item is at the path. Answers for the same path and file identity (device,
// inode, change time) come from one cached entry.
std::optional<ItemInfo> ItemInfoOf(const std::string& path);
// How many items were examined (not answered from the cache), for tests.
std::uint64_t ItemInfoRequestCount();

}  // namespace borrin
