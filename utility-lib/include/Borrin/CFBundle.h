// Bundle, URL, dictionary and property-list helpers. URLs are file-system paths; a null bundle
// means the main bundle (the bundle of this program, when it runs from one).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <orvel/bundle.h>
#include <orvel/file_items.h>
#include <orvel/value.h>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace borrin {

using OSType = std::uint32_t;
using FSRef = orvel::FileReference;

// Special folders: a domain and a folder type, mapped onto the paths module.
inline constexpr std::int16_t kSystemDomain = -32766;
inline constexpr std::int16_t kLocalDomain = -32765;
inline constexpr std::int16_t kUserDomain = -32763;
inline constexpr OSType kPreferencesFolderType = 0x70726566;            // 'pref'
inline constexpr OSType kApplicationSupportFolderType = 0x61737570;     // 'asup'
inline constexpr OSType kCachedDataFolderType = 0x63616368;             // 'cach'
inline constexpr OSType kTemporaryFolderType = 0x74656d70;              // 'temp'
inline constexpr OSType kUserSpecificTemporaryFolderType = 0x75746d70;  // 'utmp'
inline constexpr OSType kDesktopFolderType = 0x6465736b;                // 'desk'
inline constexpr OSType kDocumentsFolderType = 0x646f6373;              // 'docs'
inline constexpr OSType kPictureDocumentsFolderType = 0x70646f63;       // 'pdoc'
inline constexpr OSType kApplicationsFolderType = 0x61707073;           // 'apps'
inline constexpr OSType kLogsFolderType = 0x6c6f6773;                   // 'logs'

// The folder of that domain and type; nothing for a pair the table does not know. A folder that
// is asked to be created is made (0700 in the user's domain) when missing.
std::optional<std::filesystem::path> FindFolder(std::int16_t domain, OSType type, bool create);

// The bundle of this program, when it runs from one.
const orvel::Bundle* CFBundleGetMainBundle();

std::optional<std::filesystem::path> CFBundleCopyDirectoryURL(const orvel::Bundle* bundle);
std::optional<std::filesystem::path> CFBundleCopyDirectoryURLAppendingPathComponent(
    const orvel::Bundle* bundle, const std::string* component, bool isDirectory);
std::optional<std::filesystem::path> CFBundleCopyExecutableDirectoryURLAppendingPathComponent(
    const orvel::Bundle* bundle, const std::string* component, bool isDirectory);
std::optional<std::filesystem::path> CFBundleCopyResourcesDirectoryURLAppendingPathComponent(
    const orvel::Bundle* bundle, const std::string* component, bool isDirectory);
// The table "<table>.strings" of that localisation (<localization>.lproj), as a dictionary.
std::optional<orvel::Value::Dictionary> CFBundleCopyStringsDictionaryForLocalization(
    const orvel::Bundle* bundle, const std::string* table, const std::string* localization);
// With a key: its text, else the default, else "". Without a key: the default as given.
std::optional<std::string> CFBundleCopyStringForLocalization(const orvel::Bundle* bundle,
                                                             const std::string* key,
                                                             const std::string* defaultText,
                                                             const std::string* table,
                                                             const std::string* localization);
std::optional<orvel::Bundle> CFBundleCreateFromBundleExecutableDirectory(const orvel::Bundle* bundle,
                                                                         const std::string* name);
std::optional<orvel::Bundle> CFBundleCreateFromFSRef(const FSRef* reference);
std::optional<orvel::Bundle> CFBundleCreateFromPOSIXPath(const std::string* path);
std::optional<orvel::Bundle> CFBundleCreateWithFindFolder(std::int16_t domain, OSType type,
                                                          const std::string* component);
std::optional<std::filesystem::path> CFURLCreateWithFindFolder(std::int16_t domain, OSType type, bool create,
                                                               const std::string* component,
                                                               bool isDirectory);
bool CFBundleGetExecutableFSRef(const orvel::Bundle* bundle, FSRef* reference);
bool CFBundleGetResourceFSRef(const orvel::Bundle* bundle, const std::string* name, const std::string* type,
                              const std::string* subfolder, FSRef* reference);

// Data, dictionaries and property lists. Files read here are held to kMaxPropertyListFile bytes.
inline constexpr std::uintmax_t kMaxPropertyListFile = 64 * 1024 * 1024;
std::uint8_t* CFDataAllocByte(const orvel::Data* data);
std::optional<orvel::Data> CFDataCreateMutableWithBytes(std::int64_t capacity, const std::uint8_t* bytes,
                                                        std::int64_t count);
// Null for a missing, unreadable or malformed file (its error line goes to the log) and for one
// that holds no dictionary.
std::optional<orvel::Value::Dictionary> CFDictionaryCreateMutableWithContentsOfURL(
    const std::filesystem::path* url);
std::optional<orvel::Value::Dictionary> CFDictionaryCreateMutableWithResource(const std::string* name,
                                                                              const std::string* type,
                                                                              const std::string* subfolder,
                                                                              const orvel::Bundle* bundle);
const orvel::Value* CFDictionaryGetValueForNumber(const orvel::Value::Dictionary* dictionary,
                                                  std::int64_t number);
bool CFDictionaryWriteToURL(const orvel::Value::Dictionary* dictionary, const std::filesystem::path* url);
std::optional<orvel::Value> CFPropertyListCreateFromXMLString(const std::string* string,
                                                              std::string* errorText);
std::optional<std::string> CFPropertyListCreateXMLString(const orvel::Value* propertyList);

// Files and opening.
bool CFStringIsExist(const std::string* path);
bool CFURLIsExist(const std::filesystem::path* url);
std::optional<std::string> CFURLCopyPosixPath(const std::filesystem::path* url);
// Hands the item to the desktop's opener; launch flags have no meaning here.
bool CFURLOpenWithLSLaunchFlags(const std::filesystem::path* url, std::uint32_t launchFlags);
// Both refuse a link: they never act through one.
bool CFURLSetFilePOSIXMode(const std::filesystem::path* url, mode_t mode);
bool CFURLSetFileOwnerID(const std::filesystem::path* url, uid_t owner);

// Images from bundle resources, decoded to 8-bit RGBA rows.
struct CGImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};
inline constexpr std::uint32_t kMaxImageSide = 16384;
// The resource's bytes (held to kMaxPropertyListFile); null for a missing name or type.
std::optional<orvel::Data> CGDataProviderCreateWithBundleResource(const std::string* name,
                                                                  const std::string* type,
                                                                  const orvel::Bundle* bundle);
// PNG when the type is "png" in any case, JPEG otherwise.
std::optional<CGImage> CGImageCreateWithBundleResource(const std::string* name, const std::string* type,
                                                       const orvel::Bundle* bundle);
// The decoders behind it, for bytes from anywhere; nothing for a malformed or oversized image.
std::optional<CGImage> DecodePngImage(const orvel::Data& bytes);
std::optional<CGImage> DecodeJpegImage(const orvel::Data& bytes);

}  // namespace borrin

#pragma GCC visibility pop
