// The byte limits the plug-in holds the host's and the system's texts to.
#pragma once

#include <cstddef>

namespace ovt {

inline constexpr std::size_t kMaxPathBytes = 4095;      // a path the system takes (PATH_MAX less its NUL)
inline constexpr std::size_t kMaxDeviceIdBytes = 1023;  // a creation record's device ID

}  // namespace ovt
