// Where a self-aligning box puts a frame inside a container for a position code.
#pragma once

#include <cstdint>

#include "orvel/ui/geometry.h"

namespace rc2 {

// Only the origin changes; codes other than 1, 2, 3, 4, 6, 8, 9, 12, 16, 32 and 48 keep it.
orvel::ui::Point PlacedOrigin(const orvel::ui::Rect& frame, const orvel::ui::Rect& container,
                              std::int32_t code);

}  // namespace rc2
