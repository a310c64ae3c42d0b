// The installed-product record interface: one computer-wide record per product, filed under a
// product group and the product's name, in the fixed binary layouts installers and programs share.
#pragma once

#include <cstdint>

#pragma GCC visibility push(default)  // the library exports what its headers declare

extern "C" {

#pragma pack(push, 1)
// A product's record (72 bytes). Region, language and version code are not NUL-terminated when full.
struct QNARec {
    char productName[32];  // NUL-terminated, at most 31 bytes
    char region[4];        // up to 3 characters, NUL-padded; byte 3 a space
    char language[4];      // up to 2 characters, NUL-padded; bytes 2 and 3 spaces
    char versionCode[4];   // three characters 48 + a, b, c of version a.b.c, then a space
    std::uint8_t reserved1[7];
    std::uint8_t flags;  // kQNARecAdditional, kQNARecUnchkRegion, kQNARecUnchkLanguage
    std::uint8_t reserved2[20];
};

// A record with its group (104 bytes).
struct QNARecProduct {
    char groupName[32];  // NUL-terminated, at most 31 bytes
    QNARec record;
};

// Application information of a product (84 bytes).
struct AppInfo {
    std::uint8_t unused[4];
    // The application's canonical path, NUL-terminated; a path of 80 bytes or more has no reference.
    char appRef[80];
};
#pragma pack(pop)

static_assert(sizeof(QNARec) == 72 && sizeof(QNARecProduct) == 104 && sizeof(AppInfo) == 84);

enum : std::uint8_t {
    kQNARecAdditional = 0x80,
    kQNARecUnchkRegion = 0x08,
    kQNARecUnchkLanguage = 0x04,
};

// The record file, and the keys of a product's entry in it.
extern const char QNA2_PLIST_PATH[];
extern const char QNA2_KEY_version[];
extern const char QNA2_KEY_region[];
extern const char QNA2_KEY_language[];
extern const char QNA2_KEY_additional[];
extern const char QNA2_KEY_unchkRegion[];
extern const char QNA2_KEY_unchkLanguage[];
extern const char QNA2_KEY_path[];

// 1 for success (found, taken) and 0 for failure, or a count. Group and product names of 32 bytes
// or more fit no record: such a read or write answers 0.
int QNARecRead(const char* group, QNARec* record) noexcept;
int QNARecWrite(const char* group, QNARec* record) noexcept;
int QNARecDelete(const char* group, const char* productName) noexcept;
int QNARecAllDelete(const char* group) noexcept;
int QNARecGetCount(const char* group) noexcept;
int QNARecGetAllCount(void) noexcept;
int QNARecArrayRead(const char* group, int capacity, QNARec* records) noexcept;
int QNARecAllRead(int capacity, QNARecProduct* records) noexcept;
int QNARecReadAppInfo(const char* group, const char* productName, AppInfo* info) noexcept;
int QNARecWriteAppInfo(const char* group, const char* productName, AppInfo* info) noexcept;
void QNADebug(void) noexcept;

// Kept so that old callers still link: each logs its name and answers 0.
int QNARecItemWrite(...) noexcept;
int QNARecItemRead(...) noexcept;
int QNARecAllReadWithApp(...) noexcept;
int QNARecArrayReadWithApp(...) noexcept;
int QNARecReadWithApp(...) noexcept;
int QNARecArrayWrite(...) noexcept;
int QNARecArrayReadInstaller(...) noexcept;
int QNARecReadInstaller(...) noexcept;

}  // extern "C"

#pragma GCC visibility pop
