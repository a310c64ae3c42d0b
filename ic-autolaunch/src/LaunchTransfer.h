// SetLaunchTransfer on a system described by its caller: the exported call describes this one.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

#include "OvTRLaunch/OvTRLaunch.h"

namespace trlaunch {

struct LaunchSystem {
    // The oldest systems' form: the file named by the Ethernet address and written as XML.
    bool oldestSystem = false;
    // The login user root acts for; nothing: the audit login uid, else the console user.
    std::optional<uid_t> loginUid = std::nullopt;
};

// What SetLaunchTransfer does, on `system`.
std::int32_t SetLaunchTransferOn(std::uint32_t flags, TRLaunchParam* param,
                                 const LaunchSystem& system) noexcept;

}  // namespace trlaunch
