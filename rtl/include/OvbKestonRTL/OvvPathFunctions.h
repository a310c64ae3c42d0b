// File kinds by name extension and functions over paths.
#pragma once

#include <OvbKestonRTL/COvvFilePath.h>
#include <OvbKestonRTL/COvvStringData.h>
#include <OvbKestonRTL/OvvExport.h>

#include <vector>

class COvvFileHandle;

// Kinds of file, one bit each, as their name extensions give them.
enum eOvvFileType : unsigned int {
    kOvvFileTypeNone = 0,
    kOvvFileTypeJpeg = 0x1,
    kOvvFileTypeTiff = 0x2,
    kOvvFileTypeRaw = 0x4,
    kOvvFileTypeBmp = 0x8,
    kOvvFileTypePict = 0x10,
    kOvvFileTypePng = 0x20,
    kOvvFileTypeDustData = 0x40,
    kOvvFileTypeRaw2 = 0x80,
    kOvvFileTypeWav = 0x10000,
    kOvvFileTypeQuickTime = 0x100000,
    kOvvFileTypeMpeg = 0x200000,
    kOvvFileTypeMp4 = 0x400000,
    kOvvFileTypeWmv = 0x800000,
    kOvvFileTypeAvi = 0x1000000,
};

// Each function on a path text has a form on a COvvFilePath, which works on its text.

// The text after the last "." of the whole path (with the "." when `withDot`).
OVV_EXPORT COvvStringData OvvPathFindExtension(const COvvStringData& path, bool withDot);
OVV_EXPORT COvvStringData OvvPathFindExtension(const COvvFilePath& path, bool withDot);
// The type bit of the path's extension, ignoring case; 0 when unknown, and 0 for an
// existing plain folder when `skipFolders`.
OVV_EXPORT eOvvFileType OvvPathFindExtensionType(const COvvStringData& path, bool skipFolders);
OVV_EXPORT eOvvFileType OvvPathFindExtensionType(const COvvFilePath& path, bool skipFolders);
// The extensions of one type bit, in their order; 4353 (array untouched) for another value.
OVV_EXPORT unsigned int OvvPathFindTypeExtension(eOvvFileType type, std::vector<COvvStringData>* extensions);
// The last component (without its extension when `withoutExtension`).
OVV_EXPORT COvvStringData OvvPathFindFileName(const COvvStringData& path, bool withoutExtension);
OVV_EXPORT COvvStringData OvvPathFindFileName(const COvvFilePath& path, bool withoutExtension);
// The non-empty components.
OVV_EXPORT void OvvSplitFilePath(const COvvStringData& path, std::vector<COvvStringData>* parts);
OVV_EXPORT void OvvSplitFilePath(const COvvFilePath& path, std::vector<COvvStringData>* parts);
OVV_EXPORT COvvStringData OvvPathRenameExtension(const COvvStringData& path, const COvvStringData& extension);
OVV_EXPORT COvvStringData OvvPathRenameExtension(const COvvFilePath& path, const COvvStringData& extension);
OVV_EXPORT COvvStringData OvvPathRenameFileName(const COvvStringData& path, const COvvStringData& name);
OVV_EXPORT COvvStringData OvvPathRenameFileName(const COvvFilePath& path, const COvvStringData& name);
OVV_EXPORT COvvStringData OvvPathRemoveBackslash(const COvvStringData& path);
OVV_EXPORT COvvStringData OvvPathRemoveBackslash(const COvvFilePath& path);
OVV_EXPORT COvvStringData OvvPathAddBackslash(const COvvStringData& path);
OVV_EXPORT COvvStringData OvvPathAddBackslash(const COvvFilePath& path);

// Creates a new empty file in `folder` named `name`, or base_1.ext, base_2.ext ... when
// taken. 0 with the path in `created`; 4104 for a name that is not one path component;
// otherwise the failure of the creation.
OVV_EXPORT unsigned int OvvCreateUniqueFile(const COvvFilePath& folder, const COvvStringData& name,
                                            COvvFilePath* created);

OVV_EXPORT bool OvvPathIsEqualActually(const COvvFileHandle& first, const COvvFileHandle& second);
OVV_EXPORT bool OvvPathIsEqualVirtually(const COvvFileHandle& first, const COvvFileHandle& second);
// Equal ignoring case, or `first` is a folder holding `second`.
OVV_EXPORT bool OvvPathIsEqualOrRootActually(const COvvStringData& first, const COvvStringData& second,
                                             bool addSeparator);
OVV_EXPORT bool OvvPathIsEqualOrRootActually(const COvvFileHandle& first, const COvvFileHandle& second);
OVV_EXPORT bool OvvPathIsEqualOrRootVirtually(const COvvFileHandle& first, const COvvFileHandle& second);
