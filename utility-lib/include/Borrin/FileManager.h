// File references (a canonical path plus device and inode): names and paths, item kinds, the
// Mach-O test, a breadth-first walk that lists links without entering them, folder iteration,
// copies, whole forks, Finder labels, launching and Pascal strings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Borrin/CFBundle.h"
#include "Borrin/CFString.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace borrin {

using CFURLPathStyle = int;
inline constexpr CFURLPathStyle kCFURLPOSIXPathStyle = 0;
inline constexpr CFURLPathStyle kCFURLHFSPathStyle = 1;

inline constexpr std::uint32_t machoMagics[6] = {0xCAFEBABE, 0xBEBAFECA, 0xFEEDFACE,
                                                 0xCEFAEDFE, 0xFEEDFACF, 0xCFFAEDFE};
inline constexpr std::size_t kLabelColorCount = 8;
inline constexpr std::uint8_t kLabelColor[kLabelColorCount] = {0, 12, 14, 10, 4, 8, 6, 2};
// Forks are read whole up to this size.
inline constexpr std::uint64_t kMaxForkBytes = 256 * 1024 * 1024;

std::optional<std::string> FSCopyNameString(const FSRef* reference);
char* FSAllocNameCString(const FSRef* reference, CFStringEncoding encoding);
// The path in a zeroed 1025-byte buffer; null for a longer path.
char* FSAllocPathUTF8String(const FSRef* reference);
std::optional<std::string> FSCopyPathString(const FSRef* reference);
std::optional<std::string> FSCopyPathStringOfStyle(const FSRef* reference, CFURLPathStyle style);
char* FSAllocPathCString(const FSRef* reference, CFStringEncoding encoding);
char* FSAllocPathCStringOfStyle(const FSRef* reference, CFURLPathStyle style, CFStringEncoding encoding);
bool FSMakeFromPosixPath(const std::string* path, FSRef* reference);
bool FSMakeFromPathString(const std::string* path, CFURLPathStyle style, bool isDirectory, FSRef* reference);
bool FSGetChild(const FSRef* folder, FSRef* child, const std::string* name);
bool FSBundleGetExecutableFSRef(const FSRef* bundle, FSRef* executable);

bool FSIsLSItemInfoRecordFlagOn(const FSRef* reference, std::uint32_t mask, bool defaultResult);
bool FSIsInvisible(const FSRef* reference);
bool FSIsContainer(const FSRef* reference);
bool FSIsVolume(const FSRef* reference);
bool FSIsPackage(const FSRef* reference);
bool FSIsDirectory(const FSRef* reference);
bool FSIsFolder(const FSRef* reference);
bool FSIsMachOBinary(const FSRef* reference);
// The same test for a path.
bool IsMachOFile(const std::string& path);

// The walk's callback: the item, its descend flag (true before each call), its depth (the root
// 0) and the caller's data; false ends the walk.
using FSEnumerateHierarchyCallback = bool (*)(const FSRef* item, bool* descend, std::uint32_t depth,
                                              void* userData);
bool FSEnumerateHierarchy(const FSRef* root, FSEnumerateHierarchyCallback callback, void* userData);

class FSIterator;
struct FSIteratorDeleter {
    void operator()(FSIterator* iterator) const;
};
using FSIteratorRef = std::unique_ptr<FSIterator, FSIteratorDeleter>;
// The items of a folder (never of a link), in name order; null for anything but a folder.
FSIteratorRef FSIteratorOpen(const FSRef* folder, std::uint32_t flags);
bool FSIteratorIterate(FSIterator* iterator, FSRef* item);

bool FSCreateFile(const FSRef* folder, const std::string* name, const FSRef* templateFile, FSRef* created);
// Copies to a free name in the folder and then renames it over an item of that name: a failed
// copy leaves that item as it was.
bool FSCopyFile(const FSRef* source, const FSRef* folder, const std::string* name, FSRef* copied);

// Fork names: the data fork "" and the resource fork "RESOURCE_FORK".
bool FSGetDataForkName(HFSUniStr255* name);
bool FSGetResourceForkName(HFSUniStr255* name);
std::optional<orvel::Data> FSReadFileFork(const FSRef* reference, const HFSUniStr255* forkName);
bool FSWriteFileFork(const FSRef* reference, const HFSUniStr255* forkName, const orvel::Data* data);
bool FSCopyFileFork(const FSRef* source, const FSRef* destination, const HFSUniStr255* forkName);

std::uint8_t LabelColorValueToIndex(std::uint8_t value);
std::uint8_t LabelColorIndexToValue(std::uint8_t index);
std::uint8_t FSGetLabelColorValue(const FSRef* reference);
std::uint8_t FSGetLabelColorIndex(const FSRef* reference);
bool FSSetLabelColorValue(const FSRef* reference, std::uint8_t value);
bool FSSetLabelColorIndex(const FSRef* reference, std::uint8_t index);

// Starts the application (an .app bundle's executable or an executable file) from an argument
// vector; launch flags have no meaning here.
bool LSLaunchURLWithLaunchFlags(const std::filesystem::path* application, std::uint32_t launchFlags);
bool PascalStringCopy(const unsigned char* source, unsigned char* destination);

}  // namespace borrin

#pragma GCC visibility pop
