/*
 * Reads and changes the edges, centre and size of a rectangle whose y axis points up, so that the
 * top is maxY. Moves keep the size and return the new origin coordinate; resizes keep the opposite
 * edge and return the change applied; the size setters return the size asked for. A null rectangle
 * gives zeros and is not touched. Distances derived from an edge or centre are rounded to single
 * precision before they are applied in double.
 */
#include "Borrin/RectGeometry.h"

#include <algorithm>

namespace borrin {

namespace {

// A distance this code works out itself goes through single precision, as the callers' values do.
// Kept out of line: GCC 12's vectoriser drops the rounding when x and y are rounded side by side.
[[gnu::noinline]] double Single(double value) { return static_cast<float>(value); }

// Moves the right (or top) edge outwards by delta; shrinking stops at a size of 0.
double GrowLimited(double& size, double delta) {
    // With a size of 10, a delta of -15 becomes -10: the size ends at 0 and the caller is told
    // -10.
    if (delta < 0 && -delta > size) delta = -size;
    size += delta;
    return delta;
}

}  // namespace

NSPoint NSRectLeftBottom(const NSRect* r) { return r ? NSPoint{r->minX(), r->minY()} : NSPoint{}; }
NSPoint NSRectLeftTop(const NSRect* r) { return r ? NSPoint{r->minX(), r->maxY()} : NSPoint{}; }
NSPoint NSRectRightBottom(const NSRect* r) { return r ? NSPoint{r->maxX(), r->minY()} : NSPoint{}; }
NSPoint NSRectRightTop(const NSRect* r) { return r ? NSPoint{r->maxX(), r->maxY()} : NSPoint{}; }
NSPoint NSRectCenter(const NSRect* r) {
    return r ? NSPoint{r->x() + r->width() / 2, r->y() + r->height() / 2} : NSPoint{};
}

float NSRectLeft(const NSRect* r) { return r ? static_cast<float>(r->minX()) : 0; }
float NSRectRight(const NSRect* r) { return r ? static_cast<float>(r->maxX()) : 0; }
float NSRectBottom(const NSRect* r) { return r ? static_cast<float>(r->minY()) : 0; }
float NSRectTop(const NSRect* r) { return r ? static_cast<float>(r->maxY()) : 0; }
float NSRectWidth(const NSRect* r) { return r ? static_cast<float>(r->width()) : 0; }
float NSRectHeight(const NSRect* r) { return r ? static_cast<float>(r->height()) : 0; }

void NSRectCenterMoveTo(NSRect* r, const NSPoint* center) {
    if (!r || !center) return;
    const NSPoint now = NSRectCenter(r);
    // The distance is rounded, not the resulting origin. With x 0 and width 10 the centre is 5;
    // moving it to 20 adds 15 to x.
    r->origin.x += Single(center->x - now.x);
    r->origin.y += Single(center->y - now.y);
}

double NSRectHorizontalMove(NSRect* r, float dx) {
    if (!r) return 0;
    return r->origin.x += dx;
}

double NSRectVerticalMove(NSRect* r, float dy) {
    if (!r) return 0;
    return r->origin.y += dy;
}

double NSRectLeftMoveTo(NSRect* r, float left) {
    if (!r) return 0;
    return r->origin.x = left;
}

double NSRectRightMoveTo(NSRect* r, float right) {
    if (!r) return 0;
    // Returns the new left edge: with x 2, width 10 and right 20, the shift is 8 and the result
    // 10.
    return r->origin.x += Single(right - r->maxX());
}

double NSRectBottomMoveTo(NSRect* r, float bottom) {
    if (!r) return 0;
    return r->origin.y = bottom;
}

double NSRectTopMoveTo(NSRect* r, float top) {
    if (!r) return 0;
    return r->origin.y += Single(top - r->maxY());
}

// A positive delta grows to the left. Width and origin change by the same amount, which holds the
// right edge: x 10, width 20 and delta 5 give x 5, width 25.
double NSRectLeftResize(NSRect* r, float delta) {
    if (!r) return 0;
    r->size.width += delta;
    r->origin.x -= delta;
    return delta;
}

double NSRectRightResize(NSRect* r, float delta) { return r ? GrowLimited(r->size.width, delta) : 0; }

double NSRectBottomResize(NSRect* r, float delta) {
    if (!r) return 0;
    r->size.height += delta;
    r->origin.y -= delta;
    return delta;
}

double NSRectTopResize(NSRect* r, float delta) { return r ? GrowLimited(r->size.height, delta) : 0; }

double NSRectLeftResizeTo(NSRect* r, float left) {
    if (!r) return 0;
    // A target past the right edge is brought back to it. With x 10, width 20 and left 50, the
    // minimum is 30 and delta -20, leaving width 0 at x 30.
    const double delta = Single(r->minX() - std::min<double>(r->maxX(), left));
    r->size.width += delta;
    r->origin.x -= delta;
    return delta;
}

double NSRectRightResizeTo(NSRect* r, float right) {
    if (!r) return 0;
    // A target left of the rectangle is raised to minX, which asks for width 0. GrowLimited is
    // still needed, as rounding can make the shrink slightly larger than the width.
    return GrowLimited(r->size.width, Single(std::max<double>(r->minX(), right) - r->maxX()));
}

double NSRectBottomResizeTo(NSRect* r, float bottom) {
    if (!r) return 0;
    // With y 0, height 10 and bottom -5, delta is 5: height 15, y -5, and the top stays at 10.
    const double delta = Single(r->minY() - std::min<double>(r->maxY(), bottom));
    r->size.height += delta;
    r->origin.y -= delta;
    return delta;
}

double NSRectTopResizeTo(NSRect* r, float top) {
    if (!r) return 0;
    return GrowLimited(r->size.height, Single(std::max<double>(r->minY(), top) - r->maxY()));
}

double NSRectSetWidthResizingRight(NSRect* r, float width) {
    if (!r) return 0;
    // A negative width changes nothing, yet it is returned as given.
    if (width >= 0) r->size.width = width;
    return width;
}

double NSRectSetWidthResizingLeft(NSRect* r, float width) {
    if (!r) return 0;
    if (width >= 0) {
        // The origin goes first because it needs the old width. From x 10, width 20, a new width
        // of 5 moves x to 25 and the right edge stays at 30.
        r->origin.x -= width - r->size.width;
        r->size.width = width;
    }
    return width;
}

double NSRectSetHeightResizingTop(NSRect* r, float height) {
    if (!r) return 0;
    if (height >= 0) r->size.height = height;
    return height;
}

double NSRectSetHeightResizingBottom(NSRect* r, float height) {
    if (!r) return 0;
    if (height >= 0) {
        // Uses the old height, so it must precede the assignment; the top edge stays in place.
        r->origin.y -= height - r->size.height;
        r->size.height = height;
    }
    return height;
}

}  // namespace borrin
