/*
 * Takes paths apart and rebuilds them as text, maps extensions to file types and back, creates
 * files under unused names and compares paths. Where a function has both a string and a
 * COvvFilePath form, the latter fetches the full path with Text and forwards to the former. The
 * type lookups share two static tables, the second derived from the first. Renaming splits the
 * path at "/", replaces the last part and joins the folder again with FolderOfParts.
 */
#include <OvbKestonRTL/OvvPathFunctions.h>

#include <OvbKestonRTL/COvvFileHandle.h>
#include <OvbKestonRTL/OvvFileUtilities.h>
#include <OvbKestonRTL/OvvResultCodes.h>
#include <OvbKestonRTL/OvvStringFunctions.h>
#include <OvbKestonRTL/OvvVolumes.h>

#include "Catalog.h"
#include "DriveType.h"
#include "ExtensionType.h"
#include "FileNames.h"
#include "HandleAttributes.h"

#include <cerrno>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using ovv::Utf8String;

COvvStringData Text(const COvvFilePath& path) {
    COvvStringData text;
    path.GetFullPath(&text);
    return text;
}

// The order of the extension table. Spellings for which OvvStringDataCmpi returns 0 are one key,
// so a lookup does not have to change the case of the extension first.
struct CaseInsensitiveLess {
    bool operator()(const COvvStringData& a, const COvvStringData& b) const {
        return OvvStringDataCmpi(a, b) < 0;
    }
};

using ExtensionTable = std::map<COvvStringData, eOvvFileType, CaseInsensitiveLess>;

// Filled on first use and only read afterwards; the first use is made safe by the static.
const ExtensionTable& Extensions() {
    static const ExtensionTable table = [] {
        const struct {
            const char* extension;
            eOvvFileType type;
        } kEntries[] = {
            {".jpeg", kOvvFileTypeJpeg},     {".jpg", kOvvFileTypeJpeg},       {".tif", kOvvFileTypeTiff},
            {".tiff", kOvvFileTypeTiff},     {".qrf", kOvvFileTypeRaw},        {".bmp", kOvvFileTypeBmp},
            {".pct", kOvvFileTypePict},      {".pict", kOvvFileTypePict},      {".png", kOvvFileTypePng},
            {".qdf", kOvvFileTypeDustData},  {".qrw", kOvvFileTypeRaw2},       {".wav", kOvvFileTypeWav},
            {".mov", kOvvFileTypeQuickTime}, {".move", kOvvFileTypeQuickTime}, {".mpeg", kOvvFileTypeMpeg},
            {".mpg", kOvvFileTypeMpeg},      {".mp4", kOvvFileTypeMp4},        {".wmv", kOvvFileTypeWmv},
            {".avi", kOvvFileTypeAvi},
        };
        ExtensionTable made;
        // emplace keeps the first entry for a key, so a repeated extension later in the list would
        // be ignored. The keys carry their dot, and lookups must do the same.
        for (const auto& entry : kEntries) made.emplace(Utf8String(entry.extension), entry.type);
        return made;
    }();
    return table;
}

// The extension table turned round, so a new entry in kEntries shows up in both directions. Each
// list follows the key order of Extensions(), not the order of kEntries: the JPEG type gets
// ".jpeg" before ".jpg".
const std::map<eOvvFileType, std::vector<COvvStringData>>& TypeTable() {
    static const std::map<eOvvFileType, std::vector<COvvStringData>> table = [] {
        std::map<eOvvFileType, std::vector<COvvStringData>> made;
        for (const auto& [extension, type] : Extensions()) made[type].push_back(extension);
        return made;
    }();
    return table;
}

// Length in characters of the tail from the last "." (byte search), or none.
bool LastDotTail(const COvvStringData& path, unsigned int* length) {
    const COvvStringData tail = OvvStringDataStrReverseIgnoreEncode(path, Utf8String("."));
    if (!tail.HasValueUtf8()) return false;
    *length = tail.GetLengthChar();
    return true;
}

// "/" followed by every part but the last, each followed by "/".
std::string FolderOfParts(const std::vector<COvvStringData>& parts) {
    std::string folder = "/";
    // The test is i + 1 < size because size - 1 would wrap round for an empty list. The parts "a",
    // "b" and "c.txt" give "/a/b/", and a single part gives just "/".
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) folder += std::string(parts[i].GetPtrUtf8()) + "/";
    return folder;
}

// Maps the errno of a failed exclusive creation to a result code. EEXIST has no case here because
// OvvCreateUniqueFile handles it first by trying another name; an error not listed counts as
// refused.
unsigned int CreationResult(int error) {
    switch (error) {
        case 0:
            return kOvvSuccess;
        case EACCES:
        case EPERM:
        case EROFS:
            return kOvvRefused;
        case ENOSPC:
        case EDQUOT:
        case EMLINK:
            return kOvvNoRoom;
        case ENOENT:
        case ENOTDIR:
            return kOvvNotFound;
        default:
            return kOvvRefused;
    }
}

}  // namespace

COvvStringData OvvPathFindExtension(const COvvStringData& path, bool withDot) {
    const COvvStringData tail = OvvStringDataStrReverse(path, Utf8String("."));
    // A path without a dot gives the empty tail back, whatever withDot says. Otherwise the tail
    // still starts with the dot, which the step of one character drops: ".jpg" becomes "jpg".
    if (!tail.HasValueUtf8() || withDot) return tail;
    return OvvStringDataInc(tail, 1);
}

COvvStringData OvvPathFindExtension(const COvvFilePath& path, bool withDot) {
    return OvvPathFindExtension(Text(path), withDot);
}

namespace {

// A folder with the folder bit alone among its attributes: one nobody may read, on a disc.
bool IsBareFolder(const COvvStringData& path, ovv::DriveTypes& drives) {
    COvvFilePath item;
    item.Initialize(&path);
    FSRef ref;
    FSCatalogInfo info;
    if (item.GetFSRef(&ref) != kOvvSuccess || ovv::ReadCatalogInfo(ref, &info, nullptr) != 0) return false;
    unsigned int driveType = kOvvDriveFixed;
    // The volume from the catalog record is tried first, and the path is consulted only when that
    // volume is not known.
    if (!drives.Known(info.volume, &driveType)) driveType = drives.OfPath(ref.path);
    // The comparison is for equality, not a bit test: one further attribute, such as readable,
    // makes the folder an ordinary one and the answer false.
    return ovv::HandleAttributes(info, driveType) == COvvFileHandle::kAttributeFolder;
}

}  // namespace

// Looks the extension up with its dot, as the table keys have it. The text is tested before the
// folder check, so a path without an extension is answered without asking the file system. An
// extension that is not in the table gives kOvvFileTypeNone too.
eOvvFileType ovv::FindExtensionType(const COvvStringData& path, bool skipFolders, DriveTypes& drives) {
    const COvvStringData extension = OvvPathFindExtension(path, true);
    if (!extension.HasValueUtf8()) return kOvvFileTypeNone;
    if (skipFolders && IsBareFolder(path, drives)) return kOvvFileTypeNone;
    const auto found = Extensions().find(extension);
    return found == Extensions().end() ? kOvvFileTypeNone : found->second;
}

eOvvFileType OvvPathFindExtensionType(const COvvStringData& path, bool skipFolders) {
    return ovv::FindExtensionType(path, skipFolders, ovv::SystemDriveTypes());
}

eOvvFileType OvvPathFindExtensionType(const COvvFilePath& path, bool skipFolders) {
    return OvvPathFindExtensionType(Text(path), skipFolders);
}

// The type is looked up before the pointer is tested, so an unknown type gives kOvvNotFound even
// with a null list, and a known one gives kOvvInvalid. The caller's list is replaced only on
// success.
unsigned int OvvPathFindTypeExtension(eOvvFileType type, std::vector<COvvStringData>* extensions) {
    const auto found = TypeTable().find(type);
    if (found == TypeTable().end()) return kOvvNotFound;
    if (!extensions) return kOvvInvalid;
    // New strings, not copies: a copy would join the table's sharing chain, which other
    // threads read.
    std::vector<COvvStringData> made;
    for (const COvvStringData& extension : found->second) made.push_back(Utf8String(extension.GetPtrUtf8()));
    *extensions = std::move(made);
    return kOvvSuccess;
}

COvvStringData OvvPathFindFileName(const COvvStringData& path, bool withoutExtension) {
    const COvvStringData tail = OvvStringDataStrReverseIgnoreEncode(path, Utf8String("/"));
    // Without a "/" the whole path is the name. A path that ends in "/" leaves nothing after the
    // slash and returns the empty string below.
    COvvStringData name = tail.HasValueUtf8() ? OvvStringDataInc(tail, 1) : path;
    if (name.GetLengthByteUtf8() == 0) return {};
    if (!withoutExtension) return name;
    // The lengths of two tails are compared, both in characters. "/a/b.tar.gz" has the name
    // "b.tar.gz" of 8 and the tail ".gz" of 3, so the first 5 remain: "b.tar". For "/a/.txt" both
    // are 4 and nothing is left. For "/a.b/c" the tail ".b/c" is longer than the name, so the dot
    // belongs to a folder and "c" is returned whole; subtracting there would wrap round.
    unsigned int extension = 0;
    if (!LastDotTail(path, &extension)) return name;
    const unsigned int length = name.GetLengthChar();
    if (extension == length) return {};
    if (extension > length) return name;
    return name.Mid(0, length - extension);
}

COvvStringData OvvPathFindFileName(const COvvFilePath& path, bool withoutExtension) {
    return OvvPathFindFileName(Text(path), withoutExtension);
}

void OvvSplitFilePath(const COvvStringData& path, std::vector<COvvStringData>* parts) {
    OvvStringDataSplit(path, Utf8String("/"), parts);
}

void OvvSplitFilePath(const COvvFilePath& path, std::vector<COvvStringData>* parts) {
    OvvSplitFilePath(Text(path), parts);
}

// Accepts the new extension with or without its dot and removes at most one leading dot.
// "/a/b.txt" with "md" or ".md" gives "/a/b.md", and an empty extension leaves "/a/b". Only the
// last part is searched for the old extension, so dots in folder names do not matter.
COvvStringData OvvPathRenameExtension(const COvvStringData& path, const COvvStringData& extension) {
    std::vector<COvvStringData> parts;
    OvvSplitFilePath(path, &parts);
    std::string newExtension = extension.GetPtrUtf8();
    if (!newExtension.empty() && newExtension[0] == '.') newExtension.erase(0, 1);
    std::string name = OvvPathFindFileName(parts.empty() ? path : parts.back(), true).GetPtrUtf8();
    if (!newExtension.empty()) name += "." + newExtension;
    return Utf8String(parts.empty() ? name : FolderOfParts(parts) + name);
}

COvvStringData OvvPathRenameExtension(const COvvFilePath& path, const COvvStringData& extension) {
    return OvvPathRenameExtension(Text(path), extension);
}

// Replaces the name but keeps the old extension, which is appended even if the new name has one:
// "/a/b.txt" with "c" gives "/a/c.txt", and with "c.md" gives "/a/c.md.txt".
COvvStringData OvvPathRenameFileName(const COvvStringData& path, const COvvStringData& name) {
    std::vector<COvvStringData> parts;
    OvvSplitFilePath(path, &parts);
    std::string result =
        parts.empty() ? std::string(name.GetPtrUtf8()) : FolderOfParts(parts) + name.GetPtrUtf8();
    const std::string extension = OvvPathFindExtension(path, false).GetPtrUtf8();
    if (!extension.empty()) result += "." + extension;
    return Utf8String(result);
}

COvvStringData OvvPathRenameFileName(const COvvFilePath& path, const COvvStringData& name) {
    return OvvPathRenameFileName(Text(path), name);
}

// Removes a single trailing "/", so "/a//" becomes "/a/". The root "/" becomes the empty string,
// and a path without a trailing slash is returned as it is.
COvvStringData OvvPathRemoveBackslash(const COvvStringData& path) {
    const std::string text = path.GetPtrUtf8();
    if (text.empty() || text.back() != '/') return path;
    if (text == "/") return {};
    return Utf8String(text.substr(0, text.size() - 1));
}

COvvStringData OvvPathRemoveBackslash(const COvvFilePath& path) { return OvvPathRemoveBackslash(Text(path)); }

// Leaves a path that already ends in "/" alone, so repeated calls add nothing. An empty path
// becomes "/".
COvvStringData OvvPathAddBackslash(const COvvStringData& path) {
    const std::string text = path.GetPtrUtf8();
    if (!text.empty() && text.back() == '/') return path;
    return Utf8String(text + "/");
}

COvvStringData OvvPathAddBackslash(const COvvFilePath& path) { return OvvPathAddBackslash(Text(path)); }

// Tries the wanted name first and then numbered ones: if "a.txt" is taken, "a_1.txt" and "a_2.txt"
// follow. The name must be a single component, since it is joined to the folder as text. The loop
// ends on success or on an error other than EEXIST, and a null created still leaves the new file
// in place.
unsigned int OvvCreateUniqueFile(const COvvFilePath& folder, const COvvStringData& name,
                                 COvvFilePath* created) {
    const std::string wanted = name.GetPtrUtf8();
    if (!ovv::IsSingleComponent(wanted)) return kOvvInvalid;
    std::string extension = OvvPathFindExtension(name, false).GetPtrUtf8();
    if (!extension.empty()) extension = "." + extension;
    const std::string base = OvvPathFindFileName(name, true).GetPtrUtf8();
    const std::string dir = OvvPathAddBackslash(folder).GetPtrUtf8();
    std::string candidate = wanted;
    // The real name is created exclusively: a name that another process takes between the
    // test and the creation is simply skipped.
    for (unsigned long long n = 1;; ++n) {
        const int error = ovv::CreateExclusive(dir + candidate);
        if (error == 0) {
            if (created) *created = ovv::PathOfText(dir + candidate);
            return kOvvSuccess;
        }
        if (error != EEXIST) return CreationResult(error);
        candidate = base + "_" + std::to_string(n) + extension;
    }
}

bool OvvPathIsEqualActually(const COvvFileHandle& first, const COvvFileHandle& second) {
    return first.IsEqual(second);
}
bool OvvPathIsEqualVirtually(const COvvFileHandle& first, const COvvFileHandle& second) {
    return first.IsEqual(second);
}

// Tells whether second is first itself or starts with it, by OvvStringDataCmpi and
// OvvStringDataCmpni; an empty path matches nothing. The separator keeps siblings apart: with it,
// "/a/b" is compared as "/a/b/" and does not match "/a/bc", while without it "/a/bc" counts as a
// match.
bool OvvPathIsEqualOrRootActually(const COvvStringData& first, const COvvStringData& second,
                                  bool addSeparator) {
    if (first.IsEmpty() || second.IsEmpty()) return false;
    if (second.GetLengthChar() < first.GetLengthChar()) return false;
    // Equality is tested before the separator is added, because "/a/b" does not start with
    // "/a/b/".
    if (OvvStringDataCmpi(first, second) == 0) return true;
    const COvvStringData root = addSeparator ? OvvPathAddBackslash(first) : first;
    return OvvStringDataCmpni(second, root, root.GetLengthChar()) == 0;
}

bool OvvPathIsEqualOrRootActually(const COvvFileHandle& first, const COvvFileHandle& second) {
    return OvvPathIsEqualOrRootActually(Text(first.m_path), Text(second.m_path), true);
}

bool OvvPathIsEqualOrRootVirtually(const COvvFileHandle& first, const COvvFileHandle& second) {
    return OvvPathIsEqualOrRootActually(first, second);
}
