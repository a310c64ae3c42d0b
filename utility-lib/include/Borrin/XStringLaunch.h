// String extensions over the item at a path: its kind flags, type and creator codes, the
// application for it and opening it, its Finder label, script files (none run here) and its
// resource fork.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Borrin/CFBundle.h"
#include "Borrin/OlderRecords.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace borrin {

inline constexpr std::uint32_t kLSItemInfoIsPlainFile = 0x1;
inline constexpr std::uint32_t kLSItemInfoIsPackage = 0x2;
inline constexpr std::uint32_t kLSItemInfoIsApplication = 0x4;
inline constexpr std::uint32_t kLSItemInfoIsContainer = 0x8;
inline constexpr std::uint32_t kLSItemInfoIsAliasFile = 0x10;
inline constexpr std::uint32_t kLSItemInfoIsSymlink = 0x20;
inline constexpr std::uint32_t kLSItemInfoIsInvisible = 0x40;
inline constexpr std::uint32_t kLSItemInfoIsVolume = 0x1000;

inline constexpr std::uint32_t kLSRequestTypeCreator = 0x2;
inline constexpr std::uint32_t kLSRequestAllFlags = 0x10;
inline constexpr std::uint32_t kLSRequestExtension = 0x1;
inline constexpr std::uint32_t kLSRequestAllInfo = 0xFFFFFFFF;

inline constexpr std::uint32_t kLSRolesViewer = 0x2;
inline constexpr std::uint32_t kLSRolesEditor = 0x4;
inline constexpr std::uint32_t kLSRolesAll = 0xFFFFFFFF;

struct LSItemInfoRecord {
    std::uint32_t flags;
    OSType filetype;
    OSType creator;
    std::optional<std::string> extension;
};

namespace XStringLaunch {
// These expand a leading tilde.
bool getLSItemInfoRecord(const std::string& path, LSItemInfoRecord* record, std::uint32_t whichInfo);
bool isLSItemInfoRecordFlagOn(const std::string& path, std::uint32_t mask, bool defaultResult);
bool isAlias(const std::string& path);
bool isApplication(const std::string& path);
bool isContainer(const std::string& path);
bool isInvisible(const std::string& path);
bool isPackage(const std::string& path);
bool isSymbolicLink(const std::string& path);
bool isVolume(const std::string& path);
bool isPlainFile(const std::string& path);
bool isDirectory(const std::string& path);
bool isFolder(const std::string& path);
OSType HFSFileType(const std::string& path);
OSType HFSCreator(const std::string& path);
std::optional<std::string> HFSFileTypeString(const std::string& path);
std::optional<std::string> HFSCreatorString(const std::string& path);
// The desktop file of the application the desktop's MIME defaults (GIO) give for the item.
std::optional<std::string> applicationOfRole(const std::string& path, std::uint32_t role);
// An application (an executable file) starts with no arguments; anything else opens in its
// default application. Launch flags have no meaning here.
bool launchWithLaunchFlags(const std::string& path, std::uint32_t launchFlags);

// Labels work on the item at the path as written (no tilde expansion).
unsigned labelColorIndex(const std::string& path);
std::uint8_t labelColorValue(const std::string& path);
bool setLabelColorIndex(const std::string& path, unsigned index);
bool setLabelColorValue(const std::string& path, std::uint8_t value);

// There is no AppleScript here: loads answer 0 and runs coreFoundationUnknownErr.
OSAID loadOSAFile(const std::string& path, ComponentInstance component);
OSAError executeOSAScript(const std::string& source, AEDesc* text, AEDesc* result);
OSAError executeOSAScriptFile(const std::string& path, const AEDesc* event, AEDesc* text, AEDesc* result);
OSAError runOSAScriptFile(const std::string& path, AEDesc* text, AEDesc* result);

// The item's resource fork opened read-only; -1 for a missing item or a writable request.
std::int16_t openResourceFork(const std::string& path, bool writable);
}  // namespace XStringLaunch

}  // namespace borrin

#pragma GCC visibility pop
