// Copying and moving files and folders.
#pragma once

#include <OvbKestonRTL/COvvFilePath.h>
#include <OvbKestonRTL/COvvStringData.h>
#include <OvbKestonRTL/OvvExport.h>

class PeltaFile;

// Copying and moving files and folders. Results are the library's codes (OvvResultCodes.h):
// 0; kOvvCancelled when the callback answered false; kOvvRefused for any failure, kOvvNoRoom
// instead where a member has the low-space rule and the destination folder's volume has less
// than 100 MiB free; kOvvSameItem and
// kOvvInsideItself from the members that check the two paths against each other.
//
// Copies carry data, mode, owner (where allowed), times and user extended attributes (the
// locked flag, Finder information, resource fork); links are copied as links, never
// followed. "folder or folder/name": the destination is `folder` itself when `name` is
// null. A name must be one path component.

// Asked before each item a copy creates below the destination and once more at the end
// (that answer is ignored); false cancels. Both the callback and its data may be null.
typedef bool (*OvvProgressCallback)(void* data);

// Destination first; an existing destination makes the copy fail. No same/inside checks.
OVV_EXPORT unsigned int OvvCopyFile(const COvvStringData& destination, const COvvStringData& source);
OVV_EXPORT unsigned int OvvCopyFileOverwrite(const COvvFilePath& destination, const COvvFilePath& source);
// Source first; an existing destination makes the move fail.
OVV_EXPORT unsigned int OvvMoveFile(const COvvFilePath& source, const COvvFilePath& destination);
OVV_EXPORT unsigned int OvvMoveFile(const PeltaFile& source, const PeltaFile& destination);
// With the same/inside checks; an existing destination gives kOvvRefused before anything is tried.
OVV_EXPORT unsigned int OvvMoveFile(const COvvStringData& source, const COvvStringData& destination);

// To folder/name; low-space rule; the new path in `copy` on success (the PeltaFile form
// empties it after a failure).
OVV_EXPORT unsigned int OvvCopyFile(const COvvFilePath& source, const COvvFilePath& folder,
                                    const COvvStringData& name, COvvFilePath* copy);
OVV_EXPORT unsigned int OvvCopyFile(const PeltaFile& source, const PeltaFile& folder,
                                    const COvvStringData& name, PeltaFile* copy);
// To folder or folder/name; low-space rule; an existing destination makes the copy fail.
OVV_EXPORT unsigned int OvvCopyFileOverwrite(const COvvFilePath& source, const COvvFilePath& folder,
                                             const COvvStringData* name, COvvFilePath* copy);
// To folder/name with the same/inside checks; an existing destination makes the move fail.
OVV_EXPORT unsigned int OvvMoveFile(const COvvFilePath& source, const COvvFilePath& folder,
                                    const COvvStringData& name, COvvFilePath* moved);
OVV_EXPORT unsigned int OvvMoveFile(const PeltaFile& source, const PeltaFile& folder,
                                    const COvvStringData& name, PeltaFile* moved);

// The members below replace an existing destination: the new item is made beside it and
// exchanged in, and only then is the old one removed; a failure or a cancel leaves the old
// destination as it was.

// No same/inside checks; the source must be readable or writable; low-space rule.
OVV_EXPORT unsigned int OvvCopyFileOverwriteEx(const COvvFilePath& source, const COvvFilePath& folder,
                                               const COvvStringData* name, OvvProgressCallback progress,
                                               void* data);
// Same/inside checks; low-space rule.
OVV_EXPORT unsigned int OvvCopyFolderOverwriteEx(const COvvFilePath& source, const COvvFilePath& folder,
                                                 const COvvStringData* name, OvvProgressCallback progress,
                                                 void* data);
// To folder/name; same/inside checks; the source must be readable or writable.
OVV_EXPORT unsigned int OvvCopyFolderEx(const COvvFilePath& source, const COvvFilePath& folder,
                                        const COvvStringData& name, OvvProgressCallback progress, void* data);
OVV_EXPORT unsigned int OvvCopyFolderEx(const PeltaFile& source, const PeltaFile& folder,
                                        const COvvStringData& name, OvvProgressCallback progress, void* data);
// Same/inside checks; low-space rule; the new path in `moved` on success.
OVV_EXPORT unsigned int OvvMoveFileOverwrite(const COvvFilePath& source, const COvvFilePath& folder,
                                             const COvvStringData* name, COvvFilePath* moved);
OVV_EXPORT unsigned int OvvMoveFileOverwriteEx(const COvvFilePath& source, const COvvFilePath& folder,
                                               const COvvStringData* name, OvvProgressCallback progress,
                                               void* data);
// To folder/name; same/inside checks; low-space rule.
OVV_EXPORT unsigned int OvvMoveFileEx(const COvvFilePath& source, const COvvFilePath& folder,
                                      const COvvStringData& name, OvvProgressCallback progress, void* data);
OVV_EXPORT unsigned int OvvMoveFileEx(const PeltaFile& source, const PeltaFile& folder,
                                      const COvvStringData& name, OvvProgressCallback progress, void* data);

// Without a name these do nothing and answer 0.
OVV_EXPORT unsigned int OvvMoveFileEx(const COvvFilePath& source, const COvvFilePath& destination,
                                      OvvProgressCallback progress, void* data);
OVV_EXPORT unsigned int OvvMoveFileEx(const PeltaFile& source, const PeltaFile& destination,
                                      OvvProgressCallback progress, void* data);
OVV_EXPORT unsigned int OvvCopyFolderEx(const COvvFilePath& source, const COvvFilePath& destination,
                                        OvvProgressCallback progress, void* data);
OVV_EXPORT unsigned int OvvCopyFolderEx(const PeltaFile& source, const PeltaFile& destination,
                                        OvvProgressCallback progress, void* data);

// Copies the data, the resource fork, the modification date and the Finder information of
// `source` into the existing file `destination` (cut to the copied size) in 64 KiB chunks,
// past the page cache; the callback is asked after each chunk. A cancel deletes
// `destination`. 0, kOvvCancelled, kOvvCannotExamine or kOvvRefused.
OVV_EXPORT unsigned int OvvCopyFileEx(const COvvFilePath& source, const COvvFilePath& destination,
                                      OvvProgressCallback progress, void* data);
