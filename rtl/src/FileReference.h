// File references over the base's shared ones.
#pragma once

#include <OvbKestonRTL/OvvPlatformTypes.h>

#include <sys/stat.h>
#include <optional>
#include <string>

namespace ovv {

// FSRef over the base's file references (orvel/file_items.h), which every library of the
// process shares.
// A reference to the existing item at a UTF-8 path (symbolic links resolved); 0 or errno.
int PathMakeRef(const char* path, FSRef* ref);
// The path of a referenced item, when the item is still there.
std::optional<std::string> RefMakePath(const FSRef& ref);
// stat of a referenced item, when the item is still there.
std::optional<struct stat> RefStat(const FSRef& ref);
// Whether an item exists at a UTF-8 path (following links, as the reference does).
bool ItemExists(const char* path);

}  // namespace ovv
