// The version-1 record library, opened only from the host program's Frameworks place.
#pragma once

#include <filesystem>
#include <optional>

#include "QNARecLib2/QNARecLib2.h"

namespace QNARecLib2 {

class CQNARecLib1Functions {
public:
    // Its file name in the host's Frameworks place.
    static constexpr const char* kLibraryName = "libQNARecLib1.so";

    CQNARecLib1Functions() = default;
    virtual ~CQNARecLib1Functions();
    CQNARecLib1Functions(const CQNARecLib1Functions&) = delete;
    CQNARecLib1Functions& operator=(const CQNARecLib1Functions&) = delete;

    // Opens the library at `path` (the host's Frameworks place when none) and looks up its
    // entries; a missing file is no error. Does nothing when one is open already.
    void LoadQNARecLib1(const std::optional<std::filesystem::path>& path = std::nullopt);
    void ReleaseQNARecLib1();

    void* handle = nullptr;
    int (*read)(const char*, QNARec*) = nullptr;
    int (*arrayRead)(const char*, int, QNARec*) = nullptr;
    int (*allRead)(int, QNARecProduct*) = nullptr;
    int (*write)(const char*, QNARec*) = nullptr;
    int (*remove)(const char*, const char*) = nullptr;
    int (*allDelete)(const char*) = nullptr;
    int (*getCount)(const char*) = nullptr;
    int (*getAllCount)() = nullptr;
    int (*readAppInfo)(const char*, const char*, AppInfo*) = nullptr;
    int (*writeAppInfo)(const char*, const char*, AppInfo*) = nullptr;
};

}  // namespace QNARecLib2
