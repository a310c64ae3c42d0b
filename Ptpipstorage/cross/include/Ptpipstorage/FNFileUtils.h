// Paths as wide texts in the POSIX form, and the few file-system steps the
// storage server takes. Failures are reported by the result only.
#pragma once

#include "Ptpipstorage/FNString.h"

#include <cstdint>

FNWideString ParentPath(const FNWideString& path);
FNWideString FileNamePart(const FNWideString& path);
// folder + "/" + name, after dropping one trailing separator of the folder
// and one leading separator of the name.
FNWideString JoinPath(const FNWideString& folder, const FNWideString& name);
// The path in the narrow system encoding, for the C library.
FNString NativePath(const FNWideString& path);

bool ItemExists(const FNWideString& path);
bool DeleteItem(const FNWideString& path);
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

// Opens the file for reading and writing, creating it (mode 0600) when missing;
// a symbolic link is never followed. The descriptor, or -1.
int OpenDataFork(const FNWideString& path);
// The size of an open file; false when it cannot be read.
bool GetFileSize(int fd, uint64_t& size);
