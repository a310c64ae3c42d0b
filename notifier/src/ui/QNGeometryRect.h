// A rectangle that knows whether it lies in flipped coordinates, with edge moves that keep the
// opposite edge where it is.
#pragma once

#include "orvel/ui/geometry.h"

namespace qn::QNGeometryRect {

struct CNSRect {
    orvel::ui::Rect rect;
    bool flipped = false;

    // Moves the top (bottom) edge by `d`, outwards when positive; a shrinking move takes at most
    // the height, which never falls below 0.
    void TopResize(double d);
    void BottomResize(double d);
};

}  // namespace qn::QNGeometryRect
