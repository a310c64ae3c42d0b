/*
 * Answers questions about one file-system item from a cache of its catalog information. The
 * getters of cached facts go through FillCache, which reads the catalog on first need, even from
 * const methods; Update reads it again. The setters find the item by its path and change it
 * directly, leaving the cache alone, so values already cached stay as they were until Update.
 * Existence and drive type are asked of the system each time. The static functions at the end work
 * from a name or a path alone, without a handle.
 */
#include <OvbKestonRTL/COvvFileHandle.h>
#include <OvbKestonRTL/OvvResultCodes.h>
#include <OvbKestonRTL/OvvStringFunctions.h>
#include <OvbKestonRTL/OvvVolumes.h>

#include "Catalog.h"
#include "DriveType.h"
#include "FileReference.h"
#include "HandleAttributes.h"

#include <orvel/file_items.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr std::uint16_t kFinderFlagsOffset = 8;  // in the first Finder-information record, big-endian

// The process's supplementary groups, read once.
const std::vector<gid_t>& ProcessGroups() {
    // The first getgroups call only asks for the count, the second fills the list. If either fails
    // the list is empty, and the permission check below then falls through to the bits for others.
    static const std::vector<gid_t> groups = [] {
        const int count = getgroups(0, nullptr);
        std::vector<gid_t> list(count > 0 ? static_cast<std::size_t>(count) : 0);
        if (count > 0 && getgroups(count, list.data()) < 0) list.clear();
        return list;
    }();
    return groups;
}

// Joins two bytes, high one first, whatever the byte order of the machine: 0x80 and 0x00 give
// 0x8000.
bool IsAliasFile(const FSCatalogInfo& info) {
    const unsigned int flags =
        (info.finderInfo[kFinderFlagsOffset] << 8) | info.finderInfo[kFinderFlagsOffset + 1];
    return (flags & kIsAlias) != 0;
}

// The catalog information of the item at a path; false when there is none.
bool ReadCatalog(const COvvFilePath& path, FSCatalogInfo* info, HFSUniStr255* name) {
    FSRef ref;
    return path.GetFSRef(&ref) == kOvvSuccess && ovv::ReadCatalogInfo(ref, info, name) == 0;
}

std::string PathText(const COvvFilePath& path) {
    COvvStringData text;
    path.GetFullPath(&text);
    return text.GetPtrUtf8();
}

// Gives "/a/b" and "/a/b/" the same text, so that they compare equal. An empty path would become
// "/", the root, which is why IsEqual rules out empty paths beforehand.
std::string WithSeparator(const COvvFilePath& path) {
    std::string text = PathText(path);
    if (text.empty() || text.back() != '/') text += '/';
    return text;
}

}  // namespace

COvvFileHandle::COvvFileHandle()
    : m_cached(false),
      m_folder(false),
      m_attributes(0),
      m_fileType(0),
      m_driveType(kOvvDriveFixed),
      m_size(0),
      m_createDate{0, 0, 0},
      m_updateDate{0, 0, 0} {}

COvvFileHandle::COvvFileHandle(const COvvFilePath& path) : COvvFileHandle() { m_path = path; }

COvvFileHandle::COvvFileHandle(const FSRef* ref) : COvvFileHandle() { m_path.Initialize(ref); }

COvvFileHandle::COvvFileHandle(const COvvFileHandle& other) = default;

COvvFileHandle& COvvFileHandle::operator=(const COvvFileHandle& other) {
    if (this == &other) return *this;
    Free();
    m_path = other.m_path;
    // Cached facts are copied only when the source has them. Otherwise the old numbers stay in
    // place, but Free has cleared m_cached, so a getter fills them anew before reading.
    if (other.m_cached) {
        m_name = other.m_name;
        m_displayName = other.m_displayName;
        m_cached = true;
        m_folder = other.m_folder;
        m_attributes = other.m_attributes;
        m_fileType = other.m_fileType;
        m_driveType = other.m_driveType;
        m_size = other.m_size;
        m_createDate = other.m_createDate;
        m_updateDate = other.m_updateDate;
    }
    return *this;
}

COvvFileHandle& COvvFileHandle::operator=(const COvvFilePath& path) {
    Free();
    m_path = path;
    return *this;
}

COvvFileHandle::~COvvFileHandle() = default;

// The numeric fields keep their old values; clearing m_cached is what stops the getters from using
// them.
void COvvFileHandle::Free() {
    m_path.Free();
    m_name.Clear();
    m_displayName.Clear();
    m_cached = false;
}

// A failed read is not remembered: the next getter tries again, so a handle made before its item
// exists starts answering once the item is there.
bool COvvFileHandle::FillCache() const { return m_cached || CollectFileInformatioin() == kOvvSuccess; }

// A failure returns before anything is stored, so a failed Update leaves the earlier cache, and
// m_cached, as they were.
unsigned int COvvFileHandle::CollectFileInformatioin() const {
    if (m_path.IsEmpty()) return kOvvCannotExamine;
    FSCatalogInfo info;
    HFSUniStr255 name;
    if (!ReadCatalog(m_path, &info, &name)) return kOvvCannotExamine;
    return SetCatalogInfo(info, name);
}

unsigned int COvvFileHandle::Update() { return CollectFileInformatioin(); }

unsigned int ovv::HandleAttributes(const FSCatalogInfo& info, unsigned int driveType) {
    const FSPermissionInfo& permissions = info.permissions;
    unsigned int attributes = (info.nodeFlags & kFSNodeLockedMask) ? COvvFileHandle::kAttributeLocked : 0;
    // Readable needs two things: the caller counts as the item's owner (the not-owner bit is
    // clear) and the owner's read bit is set. Read bits for the group or for others do not count
    // here.
    if (!(permissions.userAccess & kioACUserNotOwnerMask) && (permissions.mode & S_IRUSR))
        attributes |= COvvFileHandle::kAttributeReadable;
    if (driveType != kOvvDriveOptical && driveType != kOvvDriveRemovableLocked)
        attributes |= COvvFileHandle::kAttributeDeletable;

    const std::vector<gid_t>& groups = ProcessGroups();
    // One class of permission decides, as in Unix: owner first, then group, then others. With mode
    // 0466 the owner may not write, although the group and others may, because only S_IWUSR is
    // looked at for the owner.
    mode_t writeBit = S_IWOTH;
    if (permissions.userID == getuid()) {
        writeBit = S_IWUSR;
    } else if (std::find(groups.begin(), groups.end(), static_cast<gid_t>(permissions.groupID)) !=
               groups.end()) {
        writeBit = S_IWGRP;
    }
    // Must come after the drive type has been judged: on an optical or locked removable volume
    // nothing is deletable, and so nothing is writable, whatever the mode bits say.
    if ((permissions.mode & writeBit) && (attributes & COvvFileHandle::kAttributeDeletable))
        attributes |= COvvFileHandle::kAttributeWritable;
    if (info.nodeFlags & kFSNodeIsDirectoryMask) attributes |= COvvFileHandle::kAttributeFolder;
    return attributes;
}

// Fills every cached field from one catalog record. It is const because the getters reach it
// through FillCache.
unsigned int COvvFileHandle::SetCatalogInfo(const FSCatalogInfo& info, const HFSUniStr255& name) const {
    unsigned int driveType = kOvvDriveFixed;
    // The volume number is tried first; the path is resolved again only when the drive type of
    // that volume is not yet known.
    if (!ovv::SystemDriveTypes().Known(info.volume, &driveType)) driveType = GetDriveType();
    const bool folder = (info.nodeFlags & kFSNodeIsDirectoryMask) != 0;

    // The catalog name carries a length and need not end in zero, while InitWithUnicode reads up
    // to a zero unit. So at most 255 units are copied and a zero is added.
    std::vector<unsigned short> units(name.unicode, name.unicode + std::min<unsigned int>(name.length, 255));
    units.push_back(0);
    m_name.InitWithUnicode(units.data());
    m_displayName = m_name;
    // Folders and aliases get type 0 even when their name ends like a picture's, for example a
    // folder called "trip.png".
    m_fileType = folder || IsAliasFile(info) ? 0 : GetFileType(m_name);
    m_attributes = ovv::HandleAttributes(info, driveType);
    m_folder = folder;
    m_size = info.dataLogicalSize;
    m_createDate = info.createDate;
    m_updateDate = info.contentModDate;
    // Set last, once all the fields that the getters read are in place.
    m_cached = true;
    return kOvvSuccess;
}

bool COvvFileHandle::IsEmpty() const { return m_path.IsEmpty(); }

// Resolves the path anew instead of asking the cache, so an item deleted after its facts were
// cached is reported as gone.
bool COvvFileHandle::IsExist() const {
    FSRef ref;
    return m_path.GetFSRef(&ref) == kOvvSuccess;
}

// Compares the path texts, not the items on disk. Two handles without a path are not equal, and
// such a handle does not even equal itself.
bool COvvFileHandle::IsEqual(const COvvFileHandle& other) const {
    if (PathText(m_path).empty() || PathText(other.m_path).empty()) return false;
    COvvStringData mine, theirs;
    mine.InitWithUtf8(WithSeparator(m_path).c_str());
    theirs.InitWithUtf8(WithSeparator(other.m_path).c_str());
    return OvvStringDataCmpi(mine, theirs) == 0;
}

// A 0 can also mean that the item could not be read; the two cases look the same to the caller.
unsigned int COvvFileHandle::GetAttribute() const { return FillCache() ? m_attributes : 0; }
unsigned int COvvFileHandle::GetFileType() const { return FillCache() ? m_fileType : 0; }

unsigned int COvvFileHandle::GetName(COvvStringData* name) const {
    if (!name || !FillCache()) return kOvvInvalid;
    *name = m_displayName;
    return kOvvSuccess;
}

unsigned long long COvvFileHandle::GetFileSize() const { return FillCache() ? m_size : 0; }
// The halves make up the 64-bit size: 5 GiB is 0x140000000, so the high part is 1 and the low part
// 0x40000000.
unsigned int COvvFileHandle::GetFileSizeHigh() const {
    return static_cast<unsigned int>(GetFileSize() >> 32);
}
unsigned int COvvFileHandle::GetFileSizeLow() const { return static_cast<unsigned int>(GetFileSize()); }

// A null pointer and an unreadable item give different codes here, whereas GetName answers
// kOvvInvalid for both.
unsigned int COvvFileHandle::GetCreateTime(COvvTime* time) const {
    if (!time) return kOvvInvalid;
    if (!FillCache()) return kOvvCannotExamine;
    *time = m_createDate;
    return kOvvSuccess;
}

unsigned int COvvFileHandle::GetUpdateTime(COvvTime* time) const {
    if (!time) return kOvvInvalid;
    if (!FillCache()) return kOvvCannotExamine;
    *time = m_updateDate;
    return kOvvSuccess;
}

COvvTime COvvFileHandle::GetUpdateTime() const { return FillCache() ? COvvTime(m_updateDate) : COvvTime(); }

unsigned int COvvFileHandle::GetAccessTime(COvvTime*) const { return kOvvNotSupported; }

// Asks again at each call. When the path cannot be resolved it answers fixed and leaves
// m_driveType as it was.
unsigned int COvvFileHandle::GetDriveType() const {
    FSRef ref;
    if (m_path.GetFSRef(&ref) != kOvvSuccess) return kOvvDriveFixed;
    m_driveType = ovv::SystemDriveTypes().OfPath(ref.path);
    return m_driveType;
}

// Only the locked bit has an effect; the other bits are ignored. Passing 0 therefore unlocks the
// item.
unsigned int COvvFileHandle::SetAttribute(unsigned int attributes) {
    FSRef ref;
    if (m_path.IsEmpty() || m_path.GetFSRef(&ref) != kOvvSuccess) return kOvvCannotExamine;
    return orvel::setLocked(ref.path, (attributes & kAttributeLocked) != 0) == 0 ? kOvvSuccess
                                                                                 : kOvvCannotExamine;
}

// This system keeps the creation date itself and lets nobody set it.
unsigned int COvvFileHandle::SetCreateTime(const COvvTime&) { return kOvvNotSupported; }

unsigned int COvvFileHandle::SetUpdateTime(const COvvTime& time) {
    FSRef ref;
    if (m_path.IsEmpty() || m_path.GetFSRef(&ref) != kOvvSuccess) return kOvvCannotExamine;
    return ovv::WriteModificationDate(ref.path, time.GetUTCTime()) == 0 ? kOvvSuccess : kOvvCannotExamine;
}

unsigned int COvvFileHandle::SetAccessTime(const COvvTime&) { return kOvvNotSupported; }

// Maps a name's extension to a type bit. The table entries carry their dot, so the tail cut from
// the name has to start with one too. No extension, or one not in the table, gives 0.
unsigned int COvvFileHandle::GetFileType(const COvvStringData& name) {
    static const struct {
        const char* extension;
        unsigned int type;
    } kTypes[] = {
        {".JPG", 0x1},       {".jpeg", 0x1},     {".tif", 0x2},       {".tiff", 0x2},     {".qrf", 0x4},
        {".qrw", 0x80},      {".png", 0x20},     {".qdf", 0x40},      {".wav", 0x10000},  {".mov", 0x100000},
        {".move", 0x100000}, {".mpg", 0x200000}, {".mpeg", 0x200000}, {".wmv", 0x800000}, {".avi", 0x1000000},
    };
    COvvStringData dot;
    dot.InitWithUtf8(".");
    const COvvStringData extension = OvvStringDataStrReverse(name, dot);
    if (extension.IsEmpty()) return 0;
    for (const auto& entry : kTypes) {
        COvvStringData known;
        known.InitWithUtf8(entry.extension);
        if (OvvStringDataCmpi(extension, known) == 0) return entry.type;
    }
    return 0;
}

// Works from the mode bits alone, without regard to who is calling or to the drive type, so the
// answer can differ from that of a handle on the same item. 0 when the path cannot be examined.
unsigned int COvvFileHandle::GetAttribute(const COvvStringData& path) {
    COvvFilePath item;
    if (item.Initialize(&path) != kOvvSuccess) return 0;
    FSCatalogInfo info;
    if (!ReadCatalog(item, &info, nullptr)) return 0;
    const unsigned int locked = (info.nodeFlags & kFSNodeLockedMask) ? kAttributeLocked : 0;
    const unsigned int mode = info.permissions.mode;
    unsigned int attributes = locked | ((mode & (S_IRUSR | S_IRGRP)) ? kAttributeReadable : 0);
    // The exclusive or flips both bits. Unlocked, neither is set beforehand, so both end up set;
    // locked, the deletable bit is set first and flipped off again, which leaves only writable.
    if (mode & S_IWUSR)
        attributes =
            (attributes | (locked ? kAttributeDeletable : 0)) ^ (kAttributeDeletable | kAttributeWritable);
    // The folder bit only for folders, as the handle's own attributes have it.
    if (info.nodeFlags & kFSNodeIsDirectoryMask) attributes |= kAttributeFolder;
    return attributes;
}
