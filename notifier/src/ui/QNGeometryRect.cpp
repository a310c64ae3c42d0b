// Edge moves of flag-carrying rectangles.
#include "ui/QNGeometryRect.h"

#include <algorithm>

namespace qn::QNGeometryRect {
namespace {

// The edge at the far end of the origin grows or shrinks: only the height changes.
void MoveFarEdge(orvel::ui::Rect& r, double d) { r.size.height = std::max(0.0, r.size.height + d); }

// The edge at the origin moves: the origin follows, the far edge stays.
void MoveOriginEdge(orvel::ui::Rect& r, double d) {
    double b = -d;
    if (d < 0 && -d > r.size.height) b = r.size.height;
    r.origin.y += b;
    r.size.height = std::max(0.0, r.size.height - b);
}

}  // namespace

void CNSRect::TopResize(double d) { flipped ? MoveOriginEdge(rect, d) : MoveFarEdge(rect, d); }
void CNSRect::BottomResize(double d) { flipped ? MoveFarEdge(rect, d) : MoveOriginEdge(rect, d); }

}  // namespace qn::QNGeometryRect
