// Sleeping for a number of milliseconds, the whole of it.
#pragma once

#include <cstdint>

namespace storage {

// Sleeps that long: a signal's handler does not cut the sleep short.
void SleepMs(std::uint32_t milliseconds);

}  // namespace storage
