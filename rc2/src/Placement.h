// Where a self-aligning box puts a frame inside a container for a position code, and the outline
// the box and the line show while an interface is designed.
#pragma once

#include <cstdint>
#include <string_view>

#include "orvel/ui/canvas.h"
#include "orvel/ui/geometry.h"

namespace rc2 {

// Only the origin changes; codes other than 1, 2, 3, 4, 6, 8, 9, 12, 16, 32 and 48 keep it.
orvel::ui::Point PlacedOrigin(const orvel::ui::Rect& frame, const orvel::ui::Rect& container,
                              std::int32_t code);

// Whether the application is an interface editor designing interfaces: it answers
// "isTestingInterface", and answers no. A running application does not answer it.
bool IsDesigningInterfaces();
// The red outline of a self-aligning view, with its label (none for the line) in the middle;
// drawn only while interfaces are designed and only when `rect` is the view's whole `bounds`.
void DrawDesignOutline(orvel::ui::Canvas& canvas, const orvel::ui::Rect& rect, const orvel::ui::Rect& bounds,
                       std::string_view label);

}  // namespace rc2
