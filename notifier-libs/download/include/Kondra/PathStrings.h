// The module's file-system helpers on a path string: existence and permission tests, sizes, the
// locked flag, file operations answering file-system result codes, free names in the Finder's
// manner, volume space, and the user's Pictures folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#pragma GCC visibility push(default)  // the module offers this family to its host

namespace kondra {

// File-system result codes of the file operations.
inline constexpr int kNoErr = 0;
inline constexpr int kDiskFull = -34;
inline constexpr int kFileNotFound = -43;
inline constexpr int kDuplicateName = -48;
inline constexpr int kParameterError = -50;
inline constexpr int kMemoryFull = -108;
inline constexpr int kAccessDenied = -5000;

bool Exists(const std::string& path);
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

// The answers of access(2) for this process.
bool IsReadable(const std::string& path);
bool IsWritable(const std::string& path);
bool IsExecutable(const std::string& path);
// The item exists and its folder may be written.
bool IsDeletable(const std::string& path);
// The owner's permission bits (read 4, write 2, execute 1); false for a null output or no item.
bool UserPrivileges(const std::string& path, std::uint8_t* privileges);
bool CanUserAccessToRead(const std::string& path);
bool CanUserAccessToWrite(const std::string& path);
bool CanUserAccessToExecute(const std::string& path);

// Sizes in bytes, 0 on failure. The resource fork is the base's (orvel/file_items.h); the file's
// sizes are both forks'.
std::uint64_t DataLogicalSize(const std::string& path);
std::uint64_t DataPhysicalSize(const std::string& path);
std::uint64_t ResourceLogicalSize(const std::string& path);
std::uint64_t ResourcePhysicalSize(const std::string& path);
std::uint64_t FileLogicalSize(const std::string& path);
std::uint64_t FilePhysicalSize(const std::string& path);

// The item's locked flag, the base's (orvel/file_items.h) and so the runtime library's too.
bool IsLockedByFinder(const std::string& path);
// Sets or clears the locked flag; clearing an unlocked item changes nothing.
bool SetFinderLock(const std::string& path, bool locked);

int CreateFileWithContents(const std::string& path, const std::optional<std::string>& contents,
                           bool autoname);
int CopyFileTo(const std::string& path, const std::optional<std::string>& target, bool autoname);
int CreateDirectoryWithRecursively(const std::string& path, bool recursively);
int RenameFileTo(const std::string& path, const std::optional<std::string>& name);
int RemoveFileForcefully(const std::string& path, bool forcefully);

// The path itself when nothing is there, else "<base> <n>[.<extension>]" in the same folder
// (a folder keeps its whole name as the base); nothing when no folder or base can be had.
std::optional<std::string> UnusedFinderPathForDirectory(const std::string& path, bool directory);
std::optional<std::string> UnusedFinderFilePath(const std::string& path);

std::string ConvertSlashToColon(std::string_view text);
std::string ConvertColonToSlash(std::string_view text);
// The path's components joined by `separator` (":" when it is empty).
std::optional<std::string> DisplayPathWithSeparator(const std::string& path, std::string_view separator);

// Total and free bytes of the volume holding the path; false on failure.
bool VolumeTotalSpaceFreeSpace(const std::string& path, std::uint64_t* total, std::uint64_t* free);
std::uint64_t VolumeTotalSpace(const std::string& path);
std::uint64_t VolumeFreeSpace(const std::string& path);

// The user's Pictures folder, made when missing; nothing on failure.
std::optional<std::string> HomePicturesDirectory();

}  // namespace kondra

#pragma GCC visibility pop
