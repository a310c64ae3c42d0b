#include "InstallerLayout/RectGeometry.h"

#include <algorithm>

namespace insttools {

namespace {

float plusHalf(float base, float size) {
    return static_cast<float>(static_cast<double>(base) + static_cast<double>(size) * 0.5);
}

float minusHalf(float base, float size) {
    return static_cast<float>(static_cast<double>(base) - static_cast<double>(size) * 0.5);
}

// One axis of a rectangle: its start (left or bottom) and its size; the end is start + size. The
// horizontal and vertical changers are one rule applied to either axis.
struct Axis {
    float FloatRect::*start;
    float FloatRect::*size;
};
constexpr Axis kHorizontal{&FloatRect::x, &FloatRect::width};
constexpr Axis kVertical{&FloatRect::y, &FloatRect::height};

// Moves by v, or puts the start or the end edge at v, keeping the size.
FloatRect* moveBy(FloatRect* r, Axis a, float v) {
    if (r) r->*a.start += v;
    return r;
}
FloatRect* startMoveTo(FloatRect* r, Axis a, float v) {
    if (r) r->*a.start = v;
    return r;
}
FloatRect* endMoveTo(FloatRect* r, Axis a, float v) {
    if (r) r->*a.start = v - r->*a.size;
    return r;
}

// The start edge moves out by v, the end stays; no limit.
FloatRect* growAtStart(FloatRect* r, Axis a, float v) {
    if (r) {
        r->*a.size += v;
        r->*a.start -= v;
    }
    return r;
}

// The end edge moves out by v; shrinking stops at a size of 0.
FloatRect* growAtEnd(FloatRect* r, Axis a, float v) {
    if (r) r->*a.size += std::max(v, -(r->*a.size));
    return r;
}

// A new size v (a negative one ignored) with the start kept, or with the end kept.
FloatRect* sizeKeepingStart(FloatRect* r, Axis a, float v) {
    if (r && v >= 0) r->*a.size = v;
    return r;
}
FloatRect* sizeKeepingEnd(FloatRect* r, Axis a, float v) {
    if (r && v >= 0) {
        r->*a.start -= v - r->*a.size;
        r->*a.size = v;
    }
    return r;
}

// The start edge to v, or the end edge to v, never past the opposite edge.
FloatRect* startTo(FloatRect* r, Axis a, float v) {
    if (r) {
        const float end = r->*a.start + r->*a.size;
        r->*a.start = std::min(v, end);
        r->*a.size = end - r->*a.start;
    }
    return r;
}
FloatRect* endTo(FloatRect* r, Axis a, float v) {
    if (r) r->*a.size = std::max(v, r->*a.start) - r->*a.start;
    return r;
}

}  // namespace

float NSRectLeft(const FloatRect* r) { return r ? r->x : 0; }
float NSRectRight(const FloatRect* r) { return r ? r->x + r->width : 0; }
float NSRectBottom(const FloatRect* r) { return r ? r->y : 0; }
float NSRectTop(const FloatRect* r) { return r ? r->y + r->height : 0; }
float NSRectWidth(const FloatRect* r) { return r ? r->width : 0; }
float NSRectHeight(const FloatRect* r) { return r ? r->height : 0; }
float NSRectCenterVertical(const FloatRect* r) { return r ? plusHalf(r->y, r->height) : 0; }

FloatPoint NSRectLeftBottom(const FloatRect* r) { return r ? FloatPoint{r->x, r->y} : FloatPoint{}; }
FloatPoint NSRectLeftTop(const FloatRect* r) { return r ? FloatPoint{r->x, NSRectTop(r)} : FloatPoint{}; }
FloatPoint NSRectRightBottom(const FloatRect* r) {
    return r ? FloatPoint{NSRectRight(r), r->y} : FloatPoint{};
}
FloatPoint NSRectRightTop(const FloatRect* r) {
    return r ? FloatPoint{NSRectRight(r), NSRectTop(r)} : FloatPoint{};
}
FloatPoint NSRectCenter(const FloatRect* r) {
    return r ? FloatPoint{plusHalf(r->x, r->width), plusHalf(r->y, r->height)} : FloatPoint{};
}

FloatRect* NSRectHorizontalMove(FloatRect* r, float v) { return moveBy(r, kHorizontal, v); }
FloatRect* NSRectVerticalMove(FloatRect* r, float v) { return moveBy(r, kVertical, v); }
FloatRect* NSRectLeftMoveTo(FloatRect* r, float v) { return startMoveTo(r, kHorizontal, v); }
FloatRect* NSRectRightMoveTo(FloatRect* r, float v) { return endMoveTo(r, kHorizontal, v); }
FloatRect* NSRectBottomMoveTo(FloatRect* r, float v) { return startMoveTo(r, kVertical, v); }
FloatRect* NSRectTopMoveTo(FloatRect* r, float v) { return endMoveTo(r, kVertical, v); }
FloatRect* NSRectCenterMoveToVertical(FloatRect* r, float v) {
    if (r) r->y = minusHalf(v, r->height);
    return r;
}
void NSRectCenterMoveTo(FloatRect* r, const FloatPoint* center) {
    if (!r || !center) return;
    const FloatPoint now = NSRectCenter(r);
    r->y += center->y - now.y;
    r->x += center->x - now.x;
}

FloatRect* NSRectLeftResize(FloatRect* r, float v) { return growAtStart(r, kHorizontal, v); }
FloatRect* NSRectBottomResize(FloatRect* r, float v) { return growAtStart(r, kVertical, v); }
FloatRect* NSRectRightResize(FloatRect* r, float v) { return growAtEnd(r, kHorizontal, v); }
FloatRect* NSRectTopResize(FloatRect* r, float v) { return growAtEnd(r, kVertical, v); }

FloatRect* NSRectSetWidthResizingRight(FloatRect* r, float v) { return sizeKeepingStart(r, kHorizontal, v); }
FloatRect* NSRectSetWidthResizingLeft(FloatRect* r, float v) { return sizeKeepingEnd(r, kHorizontal, v); }
FloatRect* NSRectSetHeightResizingTop(FloatRect* r, float v) { return sizeKeepingStart(r, kVertical, v); }
FloatRect* NSRectSetHeightResizingBottom(FloatRect* r, float v) { return sizeKeepingEnd(r, kVertical, v); }

FloatRect* NSRectLeftResizeTo(FloatRect* r, float v) { return startTo(r, kHorizontal, v); }
FloatRect* NSRectBottomResizeTo(FloatRect* r, float v) { return startTo(r, kVertical, v); }
FloatRect* NSRectRightResizeTo(FloatRect* r, float v) { return endTo(r, kHorizontal, v); }
FloatRect* NSRectTopResizeTo(FloatRect* r, float v) { return endTo(r, kVertical, v); }

}  // namespace insttools
