// A view's frame read and changed by its edges, corners and centre (the rectangle functions on
// the frame), keyboard focus by the key-view loop, the pointer in view and window coordinates, and
// the placing of a window by the older window-positioning methods. A null view reads as the zero
// rectangle and changes nothing.
#pragma once

#include <cstdint>

#include <orvel/ui/view.h>
#include <orvel/ui/window.h>

#include "Borrin/RectGeometry.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace borrin {

namespace XViewTabFocus {
void getTabFocus(orvel::ui::View* view);
void forwardTabFocus(orvel::ui::View* view);
void backTabFocus(orvel::ui::View* view);
}  // namespace XViewTabFocus

// Where no pointer position is known: both coordinates 2^63.
inline constexpr double kFarAwayCoordinate = 9223372036854775808.0;

namespace XViewPoint {
// The pointer in the view's coordinates; the far-away point for a view in no window or a window
// that has not seen the pointer.
NSPoint mouseLocation(const orvel::ui::View* view);
NSPoint leftBottom(const orvel::ui::View* view);
NSPoint leftTop(const orvel::ui::View* view);
NSPoint rightBottom(const orvel::ui::View* view);
NSPoint rightTop(const orvel::ui::View* view);
NSPoint center(const orvel::ui::View* view);
void centerMoveTo(orvel::ui::View* view, NSPoint center);
}  // namespace XViewPoint

namespace XViewSizeVertical {
void verticalMove(orvel::ui::View* view, float dy);
float top(const orvel::ui::View* view);
void topMoveTo(orvel::ui::View* view, float top);
void topResize(orvel::ui::View* view, float delta);
void topResizeTo(orvel::ui::View* view, float top);
float bottom(const orvel::ui::View* view);
void bottomMoveTo(orvel::ui::View* view, float bottom);
void bottomResize(orvel::ui::View* view, float delta);
void bottomResizeTo(orvel::ui::View* view, float bottom);
float height(const orvel::ui::View* view);
void setHeightResizingTop(orvel::ui::View* view, float height);
void setHeightResizingBottom(orvel::ui::View* view, float height);
float verticalCenter(const orvel::ui::View* view);
// The centre's x and the size stay.
void verticalCenterMoveTo(orvel::ui::View* view, float y);
}  // namespace XViewSizeVertical

namespace XViewSizeHorizontal {
void horizontalMove(orvel::ui::View* view, float dx);
float left(const orvel::ui::View* view);
void leftMoveTo(orvel::ui::View* view, float left);
void leftResize(orvel::ui::View* view, float delta);
void leftResizeTo(orvel::ui::View* view, float left);
float right(const orvel::ui::View* view);
void rightMoveTo(orvel::ui::View* view, float right);
void rightResize(orvel::ui::View* view, float delta);
void rightResizeTo(orvel::ui::View* view, float right);
float width(const orvel::ui::View* view);
void setWidthResizingLeft(orvel::ui::View* view, float width);
void setWidthResizingRight(orvel::ui::View* view, float width);
float horizontalCenter(const orvel::ui::View* view);
// The centre's y and the size stay.
void horizontalCenterMoveTo(orvel::ui::View* view, float x);
}  // namespace XViewSizeHorizontal

namespace XViewRect {
// The frame taken from the content view's coordinates into the view's; a view in no window: the frame.
NSRect frameFromWindow(const orvel::ui::View* view);
}  // namespace XViewRect

namespace XWindowPoint {
// The pointer where the window last saw it, in the window's coordinates; the far-away point when
// it has seen none.
NSPoint mouseLocation(const orvel::ui::Window* window);
}  // namespace XWindowPoint

// The window-positioning methods; any other answers false.
inline constexpr std::uint32_t kWindowCenterOnMainScreen = 1;
inline constexpr std::uint32_t kWindowCenterOnParentWindow = 2;
inline constexpr std::uint32_t kWindowCenterOnParentWindowScreen = 3;
inline constexpr std::uint32_t kWindowCascadeOnMainScreen = 4;
inline constexpr std::uint32_t kWindowCascadeOnParentWindow = 5;
inline constexpr std::uint32_t kWindowCascadeOnParentWindowScreen = 6;
inline constexpr std::uint32_t kWindowAlertPositionOnMainScreen = 7;
inline constexpr std::uint32_t kWindowAlertPositionOnParentWindow = 8;
inline constexpr std::uint32_t kWindowAlertPositionOnParentWindowScreen = 9;
inline constexpr std::uint32_t kWindowCascadeStartAtParentWindowScreen = 10;

namespace XWindowCarbon {
// Moves the window (its size stays) as the method places it: centred on the main screen's visible
// frame, on the parent's screen (the one holding most of the parent) or on the parent (left
// edges aligned when it is wider); in the alert position (centred across, a fifth of the height
// above it) on those; or cascaded a title bar's height right of and below a top-left corner: the
// parent's, or on a screen that of the frontmost other window shown there (the screen's own when
// there is none, for method 10 always, and when the place would leave the screen). False, and the
// window stays, for another method, a method on the parent without one, or no window.
bool reposition(orvel::ui::Window* window, std::uint32_t method, const orvel::ui::Window* parent);
}  // namespace XWindowCarbon

}  // namespace borrin

#pragma GCC visibility pop
