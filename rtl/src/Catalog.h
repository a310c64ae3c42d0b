// An item's catalog information on this system.
#pragma once

#include <OvbKestonRTL/OvvPlatformTypes.h>

#include <string>

namespace ovv {

// Catalog information of an item on this system: statx for the node, sizes, owners and
// dates; the locked flag (the base's, orvel/file_items.h) and the Finder information in user
// extended attributes.
extern const char* const kFinderInfoAttribute;

// Each answers 0 or errno.

// Fills `info` (and `name`, when given) for the referenced item.
int ReadCatalogInfo(const FSRef& ref, FSCatalogInfo* info, HFSUniStr255* name);
// Writes the 32 bytes of Finder information (finderInfo, extFinderInfo) of the item at `path`.
int WriteFinderInfo(const std::string& path, const FSCatalogInfo& info);
// Sets the content-modification date of the item at `path`.
int WriteModificationDate(const std::string& path, const UTCDateTime& date);

// Dates: seconds since 1970 (and nanoseconds) on the 1904 scale, which starts this many
// seconds earlier.
constexpr long long kUnixEpochOn1904Scale = 2082844800LL;
UTCDateTime DateFromUnix(long long seconds, unsigned int nanoseconds);
void DateToUnix(const UTCDateTime& date, long long* seconds, long* nanoseconds);

}  // namespace ovv
