// Edges, corners and sizes of a rectangle (origin lower left), read and changed in place. A null
// rectangle changes nothing and reads as 0. Single values go in and out in single precision: the
// older callers hand floats, so each result is the double value rounded to a float.
#pragma once

#include <orvel/ui/geometry.h>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace borrin {

using NSRect = orvel::ui::Rect;
using NSPoint = orvel::ui::Point;

NSPoint NSRectLeftBottom(const NSRect* rect);
NSPoint NSRectLeftTop(const NSRect* rect);
NSPoint NSRectRightBottom(const NSRect* rect);
NSPoint NSRectRightTop(const NSRect* rect);
NSPoint NSRectCenter(const NSRect* rect);
float NSRectLeft(const NSRect* rect);
float NSRectRight(const NSRect* rect);
float NSRectBottom(const NSRect* rect);
float NSRectTop(const NSRect* rect);
float NSRectWidth(const NSRect* rect);
float NSRectHeight(const NSRect* rect);

// Moves the rectangle so that its centre is the point (a null point changes nothing).
void NSRectCenterMoveTo(NSRect* rect, const NSPoint* center);
// The moves answer the new x or y, the resizes the distance the edge moved outwards; without a
// rectangle they answer 0.
double NSRectHorizontalMove(NSRect* rect, float dx);
double NSRectVerticalMove(NSRect* rect, float dy);
double NSRectLeftMoveTo(NSRect* rect, float left);
double NSRectRightMoveTo(NSRect* rect, float right);
double NSRectBottomMoveTo(NSRect* rect, float bottom);
double NSRectTopMoveTo(NSRect* rect, float top);
// The left and bottom edges move freely; the right and top ones never shrink the size below 0.
double NSRectLeftResize(NSRect* rect, float delta);
double NSRectRightResize(NSRect* rect, float delta);
double NSRectBottomResize(NSRect* rect, float delta);
double NSRectTopResize(NSRect* rect, float delta);
// An edge put at a place, never past the opposite edge.
double NSRectLeftResizeTo(NSRect* rect, float left);
double NSRectRightResizeTo(NSRect* rect, float right);
double NSRectBottomResizeTo(NSRect* rect, float bottom);
double NSRectTopResizeTo(NSRect* rect, float top);
// A new size with the named edge following (the opposite one fixed); a negative size changes
// nothing. They answer the size given (0 without a rectangle).
double NSRectSetWidthResizingRight(NSRect* rect, float width);
double NSRectSetWidthResizingLeft(NSRect* rect, float width);
double NSRectSetHeightResizingTop(NSRect* rect, float height);
double NSRectSetHeightResizingBottom(NSRect* rect, float height);

}  // namespace borrin

#pragma GCC visibility pop
