// String extensions that take the string as a file-system path: existence and kind, folders,
// copies and removal, references and catalog information, sizes, special folders, aliases and
// path arithmetic. Paths are bytes: a name that is not UTF-8 is used as it is.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <orvel/bundle.h>
#include <orvel/file_items.h>
#include <orvel/value.h>

#include "Borrin/CFBundle.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace borrin {

// The catalog information kept here and the bits that ask for its parts.
inline constexpr std::uint32_t kFSCatInfoNodeFlags = 0x00000002;
inline constexpr std::uint32_t kFSCatInfoContentMod = 0x00000040;
inline constexpr std::uint32_t kFSCatInfoPermissions = 0x00000400;
inline constexpr std::uint32_t kFSCatInfoFinderInfo = 0x00000800;
inline constexpr std::uint32_t kFSCatInfoDataSizes = 0x00004000;
inline constexpr std::uint32_t kFSCatInfoRsrcSizes = 0x00008000;
inline constexpr std::uint16_t kFSNodeIsDirectoryMask = 0x0010;

struct FSCatalogInfo {
    std::uint16_t nodeFlags;
    double contentModDate;  // seconds since 1970
    uid_t userID;
    gid_t groupID;
    mode_t mode;
    std::uint8_t finderInfo[32];
    std::uint64_t dataLogicalSize;
    std::uint64_t rsrcLogicalSize;
};

// The largest signed 64-bit value, the answer of a comparison with nothing.
inline constexpr std::int64_t NSNotFound = INT64_MAX;

namespace XStringPath {
// A leading "~" or "~user" replaced by that home folder (from the password database).
std::string expandingTilde(const std::string& path);
// The home folder abbreviated to "~".
std::string abbreviatingWithTilde(const std::string& path);

// These expand a leading tilde.
bool exists(const std::string& path);
bool existsDirectory(const std::string& path);
bool isReadableFile(const std::string& path);
bool isWritableFile(const std::string& path);
bool isExecutableFile(const std::string& path);
// Whether unlink would take the item: its folder writable and searchable, and in a sticky folder
// the item or the folder ours (or we are root).
bool isDeletableFile(const std::string& path);
// Removes the item, a folder with everything in it, never following a link and never leaving the
// mount it starts on.
bool remove(const std::string& path);
bool createEmptyFile(const std::string& path);

std::string displayName(const std::string& path);
bool createDirectory(const std::string& path);
bool createDirectories(const std::string& path);
// Copies the source to a free name beside the path and then puts it in place: a failed copy
// leaves what was at the path.
bool createCopyOf(const std::string& path, const std::string* source);
// The files and packages below the folder (not inside packages), relative to it; nothing when the
// walk was cut short (a folder that could not be read, a tree deeper than 512 levels).
std::optional<std::vector<std::string>> subfilepaths(const std::string& path);

std::optional<std::string> stringWithFSRef(const FSRef* reference);
bool getFSRef(const std::string& path, FSRef* reference);
bool getFSCatalogInfo(const std::string& path, FSCatalogInfo* info, std::uint32_t bitmap);
// Writes the permissions (mode, owner) and the Finder information; never through a link.
bool setFSCatalogInfo(const std::string& path, const FSCatalogInfo* info, std::uint32_t bitmap);
// Data and resource forks of the item, or of every file below a folder (the folder as named; links
// below it count as nothing); 0 when nothing can be read, nothing when the walk was cut short.
std::optional<std::uint64_t> logicalSize(const std::string& path);
std::optional<orvel::Value> logicalSizeNumber(const std::string& path);
bool isMachOBinary(const std::string& path);

std::optional<std::string> stringWithFindFolder(std::int16_t domain, OSType type, bool createFolder);
// The user's own temporary folder for this program (0700, not a link); nothing otherwise.
std::optional<std::string> stringWithApplicationTemporary();
std::optional<std::string> bundleIdentifier(const std::string& path);
std::optional<orvel::Bundle> createCFBundle(const std::string& path);
// The colon-separated form: components joined by ':' (a ':' in a name becomes '/').
std::optional<std::string> HFSPath(const std::string& path);

std::optional<orvel::AliasRecord> aliasHandle(const std::string& path);
std::optional<orvel::Data> aliasData(const std::string& path);
std::optional<std::string> stringWithAliasData(const orvel::Data* data);
// There are no alias files here: the path itself.
std::string stringByResolveAliasFile(const std::string& path);
// {"Path": the path with "~" for the home folder, "Alias": the alias record's bytes}.
std::optional<orvel::Value::Dictionary> storeableDictionary(const std::string& path);
std::optional<std::string> stringWithStoreableDictionary(const orvel::Value::Dictionary* dictionary,
                                                         bool resolveAliasFirst);

std::uint32_t pathComponentsCount(const std::string& path);
// Fewer components first, equal counts as strings; NSNotFound for a missing path.
std::int64_t compareAsPath(const std::string& path, const std::string* other);
void appendPathComponent(std::string& path, const std::string* component);
}  // namespace XStringPath

}  // namespace borrin

#pragma GCC visibility pop
