#pragma once

#include <cstdint>
#include <sys/types.h>

namespace ovv {

// Volume reference numbers stand for devices: each device met gets one for the life of
// the process (negative, as the old volume numbers were). Thread-safe.
std::int16_t VolumeRefNumOf(dev_t device);

}  // namespace ovv
