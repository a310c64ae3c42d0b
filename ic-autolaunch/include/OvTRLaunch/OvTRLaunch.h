// OvTRLaunch: makes an application Image Capture's hot-plug application for the login user.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvel {
struct AliasRecord;
}

// The alias of the application: a handle to the platform's minimal alias record.
typedef orvel::AliasRecord** TRAliasHandle;

// Operation flags, the first argument of SetLaunchTransfer.
enum : std::uint32_t {
    AutoLaunch = 0x1,              // HotPlugActionPath becomes the application's path
    DisableAutoLaunch = 0x2,       // HotPlugActionPath becomes "" (wins over AutoLaunch)
    SetImageCaptureList = 0x4,     // the path joins HotPlugActionArray (12 at most, oldest dropped)
    IsAutoLaunch = 0x8,            // bIsAutoLaunch: the application is the current choice
    IsAvailable = 0x10,            // bIsAvailable: the system supports the setting
    RemoveImageCaptureList = 0x20  // the path leaves HotPlugActionArray
};

// Results.
enum : std::int32_t {
    kTRNoError = 0,
    kTRPathBufferError = 4099,
    kTRGeneralError = 4104,  // bad record, unresolvable alias, no host identifier, file not written
    kTRPathError = 4353,
    kTRTypeMismatch = 4354,  // a value of another type is stored under the key
    kTRNoDictionary = 4355,
    kTRPosixPathError = 4608,
};

inline constexpr std::int32_t kTRLaunchParamVersion = 10;

// Packed to 4 as the 32-bit record was: 12 bytes there, 16 with a 64-bit alias handle.
#pragma pack(push, 4)
struct TRLaunchParam {
    std::int32_t version;  // kTRLaunchParamVersion
    TRAliasHandle applicationAlias;
    bool bIsAutoLaunch;  // the answer of IsAutoLaunch; cleared for a wrong version
    bool bIsAvailable;
};
#pragma pack(pop)

static_assert(offsetof(TRLaunchParam, applicationAlias) == 4);
static_assert(offsetof(TRLaunchParam, bIsAutoLaunch) == 4 + sizeof(TRAliasHandle));
static_assert(offsetof(TRLaunchParam, bIsAvailable) == 5 + sizeof(TRAliasHandle));
static_assert(sizeof(TRLaunchParam) == (sizeof(void*) == 8 ? 16 : 12));

inline TRLaunchParam TRInitializedLaunchParam() {
    TRLaunchParam param{};
    param.version = kTRLaunchParamVersion;
    return param;
}

// Built with hidden visibility; this is the one entry that leaves the library.
extern "C" __attribute__((visibility("default"))) std::int32_t SetLaunchTransfer(
    std::uint32_t flags, TRLaunchParam* param) noexcept;
