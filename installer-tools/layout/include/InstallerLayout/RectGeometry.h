// Edge-wise geometry on float rectangles: read an edge, move an edge to a place, resize from one
// edge while the opposite one stays.
#pragma once

namespace insttools {

// Origin lower left, y up; edges: left x, right x + width, bottom y, top y + height.
struct FloatRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    bool operator==(const FloatRect&) const = default;
};

struct FloatPoint {
    float x = 0;
    float y = 0;
    bool operator==(const FloatPoint&) const = default;
};

// Every function takes a rectangle that may be null: a reader then answers 0 (a point (0, 0)), a
// changer does nothing. Changers return the rectangle they were given. Halves are taken in double
// precision and rounded to float.

float NSRectLeft(const FloatRect* r);
float NSRectRight(const FloatRect* r);
float NSRectBottom(const FloatRect* r);
float NSRectTop(const FloatRect* r);
float NSRectWidth(const FloatRect* r);
float NSRectHeight(const FloatRect* r);
float NSRectCenterVertical(const FloatRect* r);
FloatPoint NSRectLeftBottom(const FloatRect* r);
FloatPoint NSRectLeftTop(const FloatRect* r);
FloatPoint NSRectRightBottom(const FloatRect* r);
FloatPoint NSRectRightTop(const FloatRect* r);
FloatPoint NSRectCenter(const FloatRect* r);

FloatRect* NSRectHorizontalMove(FloatRect* r, float v);
FloatRect* NSRectVerticalMove(FloatRect* r, float v);
// Move an edge to v, keeping the size.
FloatRect* NSRectLeftMoveTo(FloatRect* r, float v);
FloatRect* NSRectRightMoveTo(FloatRect* r, float v);
FloatRect* NSRectBottomMoveTo(FloatRect* r, float v);
FloatRect* NSRectTopMoveTo(FloatRect* r, float v);
FloatRect* NSRectCenterMoveToVertical(FloatRect* r, float v);
// Moves the rectangle so that its centre is the point; nothing when either is null.
void NSRectCenterMoveTo(FloatRect* r, const FloatPoint* center);

// Move one edge outwards by v (inwards when negative). Left and bottom have no limit (the size may
// turn negative); right and top never take the size below 0.
FloatRect* NSRectLeftResize(FloatRect* r, float v);
FloatRect* NSRectBottomResize(FloatRect* r, float v);
FloatRect* NSRectRightResize(FloatRect* r, float v);
FloatRect* NSRectTopResize(FloatRect* r, float v);

// A new size v with the named edge moving (the opposite one kept); a negative v is ignored.
FloatRect* NSRectSetWidthResizingRight(FloatRect* r, float v);
FloatRect* NSRectSetWidthResizingLeft(FloatRect* r, float v);
FloatRect* NSRectSetHeightResizingTop(FloatRect* r, float v);
FloatRect* NSRectSetHeightResizingBottom(FloatRect* r, float v);

// One edge to v, the opposite kept, never past the opposite edge (the size ends at 0 there).
FloatRect* NSRectLeftResizeTo(FloatRect* r, float v);
FloatRect* NSRectBottomResizeTo(FloatRect* r, float v);
FloatRect* NSRectRightResizeTo(FloatRect* r, float v);
FloatRect* NSRectTopResizeTo(FloatRect* r, float v);

}  // namespace insttools
