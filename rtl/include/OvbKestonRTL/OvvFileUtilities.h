// Plain operations on files and folders.
#pragma once

#include <OvbKestonRTL/COvvFileHandle.h>
#include <OvbKestonRTL/COvvFilePath.h>
#include <OvbKestonRTL/COvvStringData.h>
#include <OvbKestonRTL/OvvExport.h>

#include <vector>

class PeltaFile;

// Plain operations on files and folders. Results are the library's codes (OvvResultCodes.h).
// Names given as one path component refuse "", ".", ".." and texts with "/" (4104).

// Project name and the project temporary folder: <the user's temporary root>/Orvel[/<name>]/RTL.
// The user's temporary root is a folder of its own (mode 0700), checked for its owner and
// for not being a link.
OVV_EXPORT unsigned int OvvSetProjectName(const COvvStringData& name);
OVV_EXPORT unsigned int OvvGetProjectTempFolder(COvvFilePath* folder);
OVV_EXPORT void OvvClearProjectTempFolder();
// A new empty file "OvvTmp0000".."OvvTmp9999" in `folder` (null: the project temporary folder).
OVV_EXPORT unsigned int OvvCreateTempFile(const COvvFilePath* folder, COvvFilePath* file);
OVV_EXPORT unsigned int OvvCreateTempFile(const PeltaFile* folder, PeltaFile* file);

OVV_EXPORT unsigned int OvvDeleteFile(const COvvFilePath& file);
OVV_EXPORT unsigned int OvvDeleteFile(const PeltaFile& file);
OVV_EXPORT unsigned int OvvDeleteFile(const std::vector<COvvFilePath>& files);
OVV_EXPORT unsigned int OvvDeleteFolder(const COvvFilePath& item);
OVV_EXPORT unsigned int OvvDeleteFolder(const PeltaFile& item);
OVV_EXPORT unsigned int OvvDeleteFolder(const std::vector<COvvFilePath>& items);

OVV_EXPORT unsigned int OvvCreateFolder(const COvvFilePath& parent, const COvvStringData& name,
                                        COvvFilePath* folder);
OVV_EXPORT unsigned int OvvCreateFolder(const PeltaFile& parent, const COvvStringData& name,
                                        PeltaFile* folder);
// Creates a new empty file; 4611 when an item of that name exists.
OVV_EXPORT unsigned int OvvCreateFile(const COvvFilePath& parent, const COvvStringData& name,
                                      COvvFilePath* file);
OVV_EXPORT unsigned int OvvCreateFile(const PeltaFile& parent, const COvvStringData& name, PeltaFile* file);
// Renames within the item's folder; never replaces an existing item (4104).
OVV_EXPORT unsigned int OvvRenameFile(const COvvFilePath& item, const COvvStringData& name,
                                      COvvFilePath* newPath);
OVV_EXPORT unsigned int OvvRenameFile(const PeltaFile& item, const COvvStringData& name, PeltaFile* newPath);

// The whole data of an existing file; 4104 when it cannot be opened, written or read in full.
OVV_EXPORT unsigned int OvvWriteFile(const COvvFilePath& file, const void* data, unsigned int size);
OVV_EXPORT unsigned int OvvWriteFile(const PeltaFile& file, const void* data, unsigned int size);
OVV_EXPORT unsigned int OvvReadFile(const COvvFilePath& file, void* buffer, unsigned int size);
OVV_EXPORT unsigned int OvvReadFile(const PeltaFile& file, void* buffer, unsigned int size);

OVV_EXPORT unsigned int OvvGetParentFolder(const COvvStringData& path, COvvStringData* parent);
OVV_EXPORT unsigned int OvvGetParentFolder(const COvvFilePath& path, COvvFilePath* parent);
OVV_EXPORT unsigned int OvvGetParentFolder(const PeltaFile& path, PeltaFile* parent);
OVV_EXPORT unsigned int OvvGetFileNameFromPath(const COvvStringData& path, COvvStringData* name);
OVV_EXPORT unsigned int OvvGetFileNameFromPath(const COvvFilePath& path, COvvStringData* name);
OVV_EXPORT unsigned int OvvGetFileNameFromPath(const PeltaFile& path, COvvStringData* name);
OVV_EXPORT unsigned int OvvMakeFilePath(const COvvStringData& folder, const COvvStringData& name,
                                        COvvStringData* path);
OVV_EXPORT unsigned int OvvMakeFilePath(const COvvFilePath& folder, const COvvStringData& name,
                                        COvvFilePath* path);
OVV_EXPORT unsigned int OvvMakeFilePath(const PeltaFile& folder, const COvvStringData& name, PeltaFile* path);
OVV_EXPORT bool OvvIsPathEmpty(const COvvFilePath& path);
OVV_EXPORT bool OvvIsPathEmpty(const PeltaFile& path);
OVV_EXPORT void OvvClearPath(COvvFilePath* path);
OVV_EXPORT void OvvClearPath(PeltaFile* path);
// `path` equals `folder` or lies below it (bytes, with case).
OVV_EXPORT bool OvvIsSubFolder(const COvvStringData& folder, const COvvStringData& path);
OVV_EXPORT bool OvvIsSubFolder(const COvvFilePath& folder, const COvvFilePath& path);
OVV_EXPORT bool OvvIsSubFolder(const PeltaFile& folder, const PeltaFile& path);

// Exchanges the contents of two files; each path keeps its name, lock flag and Finder
// information. On failure both files hold their own data again.
OVV_EXPORT unsigned int OvvSwapFile(const COvvFilePath& first, const COvvFilePath& second);
OVV_EXPORT unsigned int OvvSwapFile(const PeltaFile& first, const PeltaFile& second);

OVV_EXPORT bool OvvIsDeletable(const COvvFileHandle& handle);
OVV_EXPORT bool OvvIsReadable(const COvvFileHandle& handle);
OVV_EXPORT bool OvvIsWritable(const COvvFileHandle& handle);
