// Parent, name and joining of paths, emptiness, the sub-folder test and the access tests.
#include <OvbKestonRTL/COvvFileHandle.h>
#include <OvbKestonRTL/OvvFileUtilities.h>
#include <OvbKestonRTL/OvvResultCodes.h>

#include <Pelta/PeltaFile.h>

#include "FileNames.h"

#include <cstring>
#include <string>

namespace {

// A path without "/" is its own last component, and one that ends in "/" has an empty one.
std::string LastComponent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Works on the text alone. "/a/b" gives "/a"; "/a" and a bare name give kOvvNotFound, and the
// parent is then left untouched. A null parent is allowed and just asks whether there is one.
unsigned int OvvGetParentFolder(const COvvStringData& path, COvvStringData* parent) {
    const std::string text = path.GetPtrUtf8();
    const std::size_t slash = text.rfind('/');
    if (slash == std::string::npos || slash == 0) return kOvvNotFound;
    if (parent) *parent = ovv::Utf8String(text.substr(0, slash));
    return kOvvSuccess;
}

unsigned int OvvGetParentFolder(const COvvFilePath& path, COvvFilePath* parent) {
    return path.GetParent(parent);
}

unsigned int OvvGetParentFolder(const PeltaFile& path, PeltaFile* parent) {
    if (!parent) return kOvvInvalid;
    COvvFilePath formed;
    const unsigned int result = ovv::PathOfRecord(path).GetParent(&formed);
    // The output is emptied before it is filled, so a failure does not leave the caller's old path
    // standing.
    static_cast<char*>(*parent)[0] = '\0';
    formed.GetPeltaPath(parent);
    return result;
}

unsigned int OvvGetFileNameFromPath(const COvvStringData& path, COvvStringData* name) {
    if (!name) return kOvvInvalid;
    *name = ovv::Utf8String(LastComponent(path.GetPtrUtf8()));
    return kOvvSuccess;
}

unsigned int OvvGetFileNameFromPath(const COvvFilePath& path, COvvStringData* name) {
    if (!name) return kOvvInvalid;
    *name = ovv::Utf8String(LastComponent(ovv::Utf8Of(path)));
    return kOvvSuccess;
}

unsigned int OvvGetFileNameFromPath(const PeltaFile& path, COvvStringData* name) {
    return OvvGetFileNameFromPath(ovv::PathOfRecord(path), name);
}

// A null output is reported as kOvvNotFound in this overload and the next, not as kOvvInvalid like
// in the name functions above.
unsigned int OvvMakeFilePath(const COvvStringData& folder, const COvvStringData& name, COvvStringData* path) {
    if (!path) return kOvvNotFound;
    *path = ovv::Utf8String(ovv::JoinPath(folder.GetPtrUtf8(), name.GetPtrUtf8()));
    return kOvvSuccess;
}

unsigned int OvvMakeFilePath(const COvvFilePath& folder, const COvvStringData& name, COvvFilePath* path) {
    if (!path) return kOvvNotFound;
    const COvvStringData joined = ovv::Utf8String(ovv::JoinPath(ovv::Utf8Of(folder), name.GetPtrUtf8()));
    const unsigned int result = path->Initialize(&joined);
    FSRef ref;
    // Once an FSRef can be had for the joined path, the path is set again from that reference. The
    // outcome of this step is not reported: the result stays that of the text, so a path with no
    // FSRef still succeeds.
    if (result == kOvvSuccess && path->GetFSRef(&ref) == kOvvSuccess) path->Initialize(&ref);
    return result;
}

// The join is done even when path is null, so the result code is the same with and without an
// output.
unsigned int OvvMakeFilePath(const PeltaFile& folder, const COvvStringData& name, PeltaFile* path) {
    COvvFilePath made;
    const unsigned int result = OvvMakeFilePath(ovv::PathOfRecord(folder), name, &made);
    if (path) {
        static_cast<char*>(*path)[0] = '\0';
        made.GetPeltaPath(path);
    }
    return result;
}

bool OvvIsPathEmpty(const COvvFilePath& path) { return path.IsEmpty(); }
bool OvvIsPathEmpty(const PeltaFile& path) { return static_cast<const char*>(path)[0] == '\0'; }

void OvvClearPath(COvvFilePath* path) {
    if (path) path->Free();
}

void OvvClearPath(PeltaFile* path) {
    // Zeroes the whole buffer, although a zero first byte is enough for OvvIsPathEmpty.
    if (path) std::memset(static_cast<char*>(*path), 0, PeltaFile::kSize);
}

// Compares bytes, so case matters, and a folder counts as inside itself. The byte after the prefix
// must be "/": for the folder "/a/b", "/a/b/c" passes and "/a/bc" does not. The folder has to come
// without a trailing slash, because with "/a/" the byte tested in "/a/b" is "b" and the answer is
// false.
bool OvvIsSubFolder(const COvvStringData& folder, const COvvStringData& path) {
    const std::string f = folder.GetPtrUtf8();
    const std::string p = path.GetPtrUtf8();
    if (p.size() < f.size()) return false;
    if (p.size() == f.size()) return p == f;
    // Reading p[f.size()] is in range because the shorter and equal lengths have already returned.
    return p.compare(0, f.size(), f) == 0 && p[f.size()] == '/';
}

bool OvvIsSubFolder(const COvvFilePath& folder, const COvvFilePath& path) {
    return OvvIsSubFolder(ovv::Utf8String(ovv::Utf8Of(folder)), ovv::Utf8String(ovv::Utf8Of(path)));
}

bool OvvIsSubFolder(const PeltaFile& folder, const PeltaFile& path) {
    return OvvIsSubFolder(ovv::PathOfRecord(folder), ovv::PathOfRecord(path));
}

bool OvvIsDeletable(const COvvFileHandle& handle) {
    return (handle.GetAttribute() & COvvFileHandle::kAttributeDeletable) != 0;
}

bool OvvIsReadable(const COvvFileHandle& handle) {
    return (handle.GetAttribute() & COvvFileHandle::kAttributeReadable) != 0;
}

// A folder answers from its own locked and writable bits. For other items the parent decides: it
// must be a folder, unlocked and writable, and the item itself unlocked. The item's own writable
// bit is not looked at, and an item without a parent is not writable.
bool OvvIsWritable(const COvvFileHandle& handle) {
    const unsigned int attributes = handle.GetAttribute();
    const bool unlocked = !(attributes & COvvFileHandle::kAttributeLocked);
    if (attributes & COvvFileHandle::kAttributeFolder)
        return unlocked && (attributes & COvvFileHandle::kAttributeWritable);
    COvvFilePath parent;
    if (handle.m_path.GetParent(&parent) != kOvvSuccess) return false;
    const unsigned int parentAttributes = COvvFileHandle(parent).GetAttribute();
    const bool parentWritable = (parentAttributes & COvvFileHandle::kAttributeFolder) &&
                                !(parentAttributes & COvvFileHandle::kAttributeLocked) &&
                                (parentAttributes & COvvFileHandle::kAttributeWritable);
    return parentWritable && unlocked;
}
