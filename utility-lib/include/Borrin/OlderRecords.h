// Older records: 16-bit rectangles, version records and 'vers' resources as text, the scripting
// calls (there is no AppleScript here), and resource files opened read-only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Borrin/CFBundle.h"
#include "Borrin/CFString.h"
#include "Borrin/Descriptors.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace borrin {

struct Rect {
    std::int16_t top, left, bottom, right;
    bool operator==(const Rect&) const = default;
};
Rect RectMake(std::int16_t top, std::int16_t left, std::int16_t bottom, std::int16_t right);
bool RectIsEqualTo(Rect a, Rect b);
void RectHorizontalMove(Rect* rect, std::int16_t dx);
void RectLeftMoveTo(Rect* rect, std::int16_t left);
void RectRightMoveTo(Rect* rect, std::int16_t right);
void RectRightResize(Rect* rect, std::int16_t d);
std::int16_t RectRight(const Rect* rect);
std::int16_t RectWidth(const Rect* rect);

// Bytes in the record's order: non-release revision, stage, minor and bug-fix (a nibble each),
// major (binary-coded decimal).
struct NumVersion {
    std::uint8_t nonRelRev;
    std::uint8_t stage;
    std::uint8_t minorAndBugRev;
    std::uint8_t majorRev;
};
inline constexpr std::uint8_t developStage = 0x20, alphaStage = 0x40, betaStage = 0x60, finalStage = 0x80;

struct VersRec {
    NumVersion numericVersion;
    std::int16_t countryCode;
    unsigned char shortVersion[256];  // Pascal strings
    unsigned char longVersion[256];
};

std::optional<std::string> NumVersionCopyString(const NumVersion* version, bool withNonRelease);
std::optional<std::string> VersRecCopyVersionString(const VersRec* record, bool withNonRelease);
std::optional<std::string> VersRecCopyShortString(const VersRec* record, CFStringEncoding encoding);
std::optional<std::string> VersRecCopyLongString(const VersRec* record, CFStringEncoding encoding);
// The 'vers' resource of that id in the current resource file.
bool RFGetVersion(std::int16_t resourceId, VersRec* record);

// Scripting: every call fails with coreFoundationUnknownErr, loads answer kOSANullScript.
using OSAID = std::uint32_t;
using OSAError = std::int32_t;
using ComponentInstance = void*;
inline constexpr OSAID kOSANullScript = 0;
inline constexpr OSAError coreFoundationUnknownErr = -4960;
inline constexpr OSAError errOSAScriptError = -1753;

OSAID OSALoadFileFromURL(ComponentInstance component, const std::filesystem::path* url);
OSAID OSALoadFileFromRef(ComponentInstance component, const FSRef* reference);
OSAError OSAExecuteScriptString(const std::string* source, AEDesc* text, AEDesc* result);
OSAError OSAExecuteScriptFileURL(const std::filesystem::path* url, const AEDesc* event, AEDesc* text,
                                 AEDesc* result);
OSAError OSARunScriptFileURL(const std::filesystem::path* url, AEDesc* text, AEDesc* result);
OSAError OSAExecuteScriptFileRef(const FSRef* reference, const AEDesc* event, AEDesc* text, AEDesc* result);
OSAError OSARunScriptFileRef(const FSRef* reference, AEDesc* text, AEDesc* result);

// Resource files: the item's fork parsed and made current. Writable, an item without a fork gets
// an empty map first; a missing or malformed fork gives -1.
std::int16_t RFOpen(const FSRef* reference, bool writable);
void RFClose(std::int16_t* resourceFile);
// The current resource file, -1 when none.
std::int16_t RFCurrentResourceFile();
// A file opened writable: adds the resource (or replaces its bytes, and its name when one is
// given) or removes it, and writes the fork of the item at once. False for a file opened
// read-only, an item no longer at its path, a name past 255 bytes, a fork past the layout's
// bounds, or a failed write (the map then stays as it was).
bool RFPutResource(std::int16_t resourceFile, std::uint32_t type, std::int16_t id,
                   std::span<const std::uint8_t> bytes, const std::string* name);
bool RFRemoveResource(std::int16_t resourceFile, std::uint32_t type, std::int16_t id);
// The resource in the current file only; nothing when there is none.
std::optional<std::vector<std::uint8_t>> RFGetResource(std::uint32_t type, std::int16_t id);

}  // namespace borrin

#pragma GCC visibility pop
