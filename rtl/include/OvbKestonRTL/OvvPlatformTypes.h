// The file-system records the library's interface is written in.
#pragma once

// What stands here for the file-system records of the system the library was first written
// for. They are plain records that callers copy and keep.

#include <cstdint>

// A reference to an existing item: its canonical path and its (device, inode). The
// reference stays valid while that item is still at that path.
struct FSRef {
    static constexpr unsigned int kPathSize = 4096;
    std::uint64_t device;
    std::uint64_t inode;
    char path[kPathSize];
};

// An old-style file specification: volume, parent folder and a name of up to 63 bytes
// (a length byte, then the name), 70 bytes in all.
#pragma pack(push, 2)
struct FSSpec {
    std::int16_t vRefNum;
    std::int32_t parID;
    unsigned char name[64];
};

// A file-system date: 48-bit seconds since 1904-01-01 00:00:00 UTC and 1/65536 s.
struct UTCDateTime {
    std::uint16_t highSeconds;
    std::uint32_t lowSeconds;
    std::uint16_t fraction;
};
#pragma pack(pop)
static_assert(sizeof(FSSpec) == 70, "FSSpec is 70 bytes");
static_assert(sizeof(UTCDateTime) == 8, "UTCDateTime is 8 bytes");

// A file name of up to 255 UTF-16 units.
struct HFSUniStr255 {
    std::uint16_t length;
    std::uint16_t unicode[255];
};

// Node flags of the catalog information.
constexpr std::uint16_t kFSNodeLockedMask = 0x0001;
constexpr std::uint16_t kFSNodeIsDirectoryMask = 0x0010;
// Finder flag of an alias file (in the first Finder-information record's flags).
constexpr std::uint16_t kIsAlias = 0x8000;

// The user privileges bit that says the process's user does not own the item.
constexpr std::uint8_t kioACUserNotOwnerMask = 0x80;

struct FSPermissionInfo {
    std::uint32_t userID;
    std::uint32_t groupID;
    std::uint8_t reserved;
    std::uint8_t userAccess;
    std::uint16_t mode;
};

// The catalog information of an item, as far as this library reads and writes it.
struct FSCatalogInfo {
    std::uint16_t nodeFlags;
    std::int16_t volume;
    std::uint32_t parentDirID;
    std::uint32_t nodeID;
    UTCDateTime createDate;
    UTCDateTime contentModDate;
    UTCDateTime accessDate;
    FSPermissionInfo permissions;
    std::uint8_t finderInfo[16];
    std::uint8_t extFinderInfo[16];
    std::uint64_t dataLogicalSize;
};
