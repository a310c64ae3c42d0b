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

FloatRect* NSRectHorizontalMove(FloatRect* r, float v) {
    if (r) r->x += v;
    return r;
}
FloatRect* NSRectVerticalMove(FloatRect* r, float v) {
    if (r) r->y += v;
    return r;
}
FloatRect* NSRectLeftMoveTo(FloatRect* r, float v) {
    if (r) r->x = v;
    return r;
}
FloatRect* NSRectRightMoveTo(FloatRect* r, float v) {
    if (r) r->x = v - r->width;
    return r;
}
FloatRect* NSRectBottomMoveTo(FloatRect* r, float v) {
    if (r) r->y = v;
    return r;
}
FloatRect* NSRectTopMoveTo(FloatRect* r, float v) {
    if (r) r->y = v - r->height;
    return r;
}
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

FloatRect* NSRectLeftResize(FloatRect* r, float v) {
    if (r) {
        r->width += v;
        r->x -= v;
    }
    return r;
}
FloatRect* NSRectBottomResize(FloatRect* r, float v) {
    if (r) {
        r->height += v;
        r->y -= v;
    }
    return r;
}
FloatRect* NSRectRightResize(FloatRect* r, float v) {
    if (r) r->width += std::max(v, -r->width);
    return r;
}
FloatRect* NSRectTopResize(FloatRect* r, float v) {
    if (r) r->height += std::max(v, -r->height);
    return r;
}

FloatRect* NSRectSetWidthResizingRight(FloatRect* r, float v) {
    if (r && v >= 0) r->width = v;
    return r;
}
FloatRect* NSRectSetWidthResizingLeft(FloatRect* r, float v) {
    if (r && v >= 0) {
        r->x -= v - r->width;
        r->width = v;
    }
    return r;
}
FloatRect* NSRectSetHeightResizingTop(FloatRect* r, float v) {
    if (r && v >= 0) r->height = v;
    return r;
}
FloatRect* NSRectSetHeightResizingBottom(FloatRect* r, float v) {
    if (r && v >= 0) {
        r->y -= v - r->height;
        r->height = v;
    }
    return r;
}

FloatRect* NSRectLeftResizeTo(FloatRect* r, float v) {
    if (r) {
        const float right = NSRectRight(r);
        r->x = std::min(v, right);
        r->width = right - r->x;
    }
    return r;
}
FloatRect* NSRectBottomResizeTo(FloatRect* r, float v) {
    if (r) {
        const float top = NSRectTop(r);
        r->y = std::min(v, top);
        r->height = top - r->y;
    }
    return r;
}
FloatRect* NSRectRightResizeTo(FloatRect* r, float v) {
    if (r) r->width = std::max(v, r->x) - r->x;
    return r;
}
FloatRect* NSRectTopResizeTo(FloatRect* r, float v) {
    if (r) r->height = std::max(v, r->y) - r->y;
    return r;
}

}  // namespace insttools
