// One file or folder with its catalog information.
#pragma once

#include <OvbKestonRTL/COvvFilePath.h>
#include <OvbKestonRTL/COvvStringData.h>
#include <OvbKestonRTL/COvvTime.h>
#include <OvbKestonRTL/OvvExport.h>
#include <OvbKestonRTL/OvvPlatformTypes.h>

// One file or folder: its path and its catalog information, read on first demand and kept
// until Update (or until the handle is cleared). Writes go to the file system only.
// A handle is used by one thread at a time.
class OVV_EXPORT COvvFileHandle {
public:
    static constexpr unsigned int kAttributeLocked = 0x2;
    static constexpr unsigned int kAttributeDeletable = 0x4;
    static constexpr unsigned int kAttributeReadable = 0x8;
    static constexpr unsigned int kAttributeWritable = 0x10;
    static constexpr unsigned int kAttributeFolder = 0x10000000;

    COvvFileHandle();
    explicit COvvFileHandle(const COvvFilePath& path);
    explicit COvvFileHandle(const FSRef* ref);
    COvvFileHandle(const COvvFileHandle& other);
    COvvFileHandle& operator=(const COvvFileHandle& other);
    COvvFileHandle& operator=(const COvvFilePath& path);
    ~COvvFileHandle();
    void Free();

    bool IsEmpty() const;
    bool IsExist() const;
    // Both paths non-empty and equal ignoring case, each with a trailing "/".
    bool IsEqual(const COvvFileHandle& other) const;

    unsigned int GetAttribute() const;
    unsigned int GetFileType() const;
    unsigned int GetName(COvvStringData* name) const;
    unsigned long long GetFileSize() const;
    unsigned int GetFileSizeHigh() const;
    unsigned int GetFileSizeLow() const;
    unsigned int GetCreateTime(COvvTime* time) const;
    unsigned int GetUpdateTime(COvvTime* time) const;
    COvvTime GetUpdateTime() const;
    // Access times are not supported: 4355.
    unsigned int GetAccessTime(COvvTime* time) const;
    // The drive type of the item's volume (see OvvVolumes.h); 256 when it cannot be found.
    unsigned int GetDriveType() const;

    unsigned int Update();
    unsigned int CollectFileInformatioin() const;
    unsigned int SetCatalogInfo(const FSCatalogInfo& info, const HFSUniStr255& name) const;
    // Sets the locked flag when `attributes` has kAttributeLocked, clears it otherwise.
    unsigned int SetAttribute(unsigned int attributes);
    unsigned int SetCreateTime(const COvvTime& time);
    unsigned int SetUpdateTime(const COvvTime& time);
    unsigned int SetAccessTime(const COvvTime& time);

    // Type bits of a name by the whole text after its last ".".
    static unsigned int GetFileType(const COvvStringData& name);
    // Attribute bits straight from the item's catalog information; 0 when it cannot be read.
    static unsigned int GetAttribute(const COvvStringData& path);

    // The item's path; setting it directly keeps the cache until Update.
    COvvFilePath m_path;

private:
    bool FillCache() const;

    mutable COvvStringData m_name;
    mutable COvvStringData m_displayName;
    mutable bool m_cached;
    mutable bool m_folder;
    mutable unsigned int m_attributes;
    mutable unsigned int m_fileType;
    mutable unsigned int m_driveType;
    mutable unsigned long long m_size;
    mutable UTCDateTime m_createDate;
    mutable UTCDateTime m_updateDate;
};
