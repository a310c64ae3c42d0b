// Paths as wide texts in the POSIX form, and the few file-system steps the
// storage server takes. Failures are reported by the result only.
#pragma once

#include "Ptpipstorage/FNString.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace storage {

FNWideString ParentPath(const FNWideString& path);
FNWideString FileNamePart(const FNWideString& path);
// folder + "/" + name, after dropping one trailing separator of the folder
// and one leading separator of the name.
FNWideString JoinPath(const FNWideString& folder, const FNWideString& name);
// The path in the narrow system encoding, for the C library.
FNString NativePath(const FNWideString& path);

bool ItemExists(const FNWideString& path);
bool DeleteItem(const FNWideString& path);
// Removes the item when there is one; true when none is left. It looks first:
// a removal locks the folder even when it finds nothing.
bool RemoveIfPresent(const FNWideString& path);
// Makes the names given and removed in the folder survive a power cut.
bool SyncFolder(const FNWideString& folder);
// Creates the named folder in an existing parent.
bool CreateFolder(const FNWideString& path);
// Creates an empty file; false when the folder is missing or the name exists.
bool CreateFileIn(const FNWideString& folder, const FNWideString& name);

// The storage server's private folder for objects being received: set once at
// start (it is made with mode 0700 when missing, and must be a real folder
// owned by this user); empty until then or when that failed.
bool SetTemporaryFolder(const FNWideString& folder);
FNWideString TemporaryFolder();

// The folder that holds this program's bundle (or its executable when it lies
// in no bundle).
FNWideString BundleFolder();
// A relative path taken beside that folder; an absolute or empty one as it stands.
FNWideString BesideBundle(const FNWideString& path);

// Opens the file for reading and writing, creating it (mode 0600) when missing;
// a symbolic link is never followed. The descriptor, or -1.
int OpenDataFork(const FNWideString& path);
// The size of an open file; false when it cannot be read.
bool GetFileSize(int fd, uint64_t& size);

// The folder for data this user's programs keep (the XDG data home of the
// effective user), made when missing; empty when it cannot be.
FNWideString DataFolder();

// Creates an empty file "<prefix><pid><time><n>.tmp" in the folder, trying
// up to 1024 values of n; its path, or empty when every name was taken.
FNWideString CreateUniqueFile(const FNWideString& folder, const FNWideString& prefix);

// Moves the item to the target path (a new name, another folder or both) in
// one step. An item already at the target is never replaced: false, and the
// source stays where it was.
bool MoveItem(const FNWideString& source, const FNWideString& target);

// Sets the item's modification date from a PTP date-time text
// "YYYYMMDDThhmmss" (local time; only its first 15 characters count). The
// creation date cannot be set on this system and is left alone. False for a
// text that is too short, not digits where digits belong, or out of range.
bool SetItemDates(const FNWideString& path, const FNWideString& date);

// A reference to an existing item: where it was found and which item it was.
struct FNFileRef {
    FNWideString path;
    dev_t device = 0;
    ino_t inode = 0;
};
// True when the path names an existing item (a link is not followed); the
// reference is filled then.
bool GetFSRefForPath(const FNWideString& path, FNFileRef& ref);
// The path of the referenced item; empty when the item is no longer there.
FNWideString PathFromFSRef(const FNFileRef& ref);

// A file URL ("file:///…/", always with a closing "/") for a path; none for
// an empty path or one that has no text in the system encoding.
std::optional<std::string> CreateURLForPath(const FNWideString& path);
// The path of a local file URL, without a closing "/"; empty for anything
// else (another scheme, another host, a broken escape, an encoded zero).
FNWideString PathFromURL(const std::string& url);

// Copies the text and its terminator into a caller's UTF-16 array, each
// character as its low 16 bits. False, with nothing written, when the array
// cannot hold the text and its terminator.
bool CopyTextToUTF16(const FNWideString& text, char16_t* units, size_t capacity);

}  // namespace storage
