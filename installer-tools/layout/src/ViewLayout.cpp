/*
 * Applies the float rectangle geometry to toolkit views. A reader copies the view's frame into a
 * float rectangle and queries the copy; a changer edits such a copy and sets it back as the frame.
 * The button sizing runs the toolkit's own fit first and then widens the result with the same
 * changers.
 */
#include "InstallerLayout/ViewLayout.h"

namespace insttools {

// A coordinate that float cannot hold exactly is rounded here, so a changer may slightly alter
// even a side it does not move.
FloatRect floatRect(const orvel::ui::Rect& r) {
    return {static_cast<float>(r.x()), static_cast<float>(r.y()), static_cast<float>(r.width()),
            static_cast<float>(r.height())};
}

orvel::ui::Rect toolkitRect(const FloatRect& r) { return {r.x, r.y, r.width, r.height}; }

namespace ALNAppKitExtend {

namespace {

// The return type follows the reader, a float or a FloatPoint. The geometry functions always get
// the address of a local copy here, so their null answers do not arise.
template <typename Reader>
auto read(const orvel::ui::View& view, Reader reader) {
    const FloatRect frame = floatRect(view.frame());
    return reader(&frame);
}

// The changer edits the copy in place, so the pointer it returns can be dropped. The frame is set
// back even when the geometry ignored the value, as with a negative width.
template <typename Changer, typename... Args>
void change(orvel::ui::View& view, Changer changer, Args... args) {
    FloatRect frame = floatRect(view.frame());
    changer(&frame, args...);
    view.setFrame(toolkitRect(frame));
}

}  // namespace

float left(const orvel::ui::View& view) { return read(view, NSRectLeft); }
float right(const orvel::ui::View& view) { return read(view, NSRectRight); }
float bottom(const orvel::ui::View& view) { return read(view, NSRectBottom); }
float top(const orvel::ui::View& view) { return read(view, NSRectTop); }
float width(const orvel::ui::View& view) { return read(view, NSRectWidth); }
float height(const orvel::ui::View& view) { return read(view, NSRectHeight); }
FloatPoint leftBottom(const orvel::ui::View& view) { return read(view, NSRectLeftBottom); }
FloatPoint leftTop(const orvel::ui::View& view) { return read(view, NSRectLeftTop); }
FloatPoint rightBottom(const orvel::ui::View& view) { return read(view, NSRectRightBottom); }
FloatPoint rightTop(const orvel::ui::View& view) { return read(view, NSRectRightTop); }
FloatPoint center(const orvel::ui::View& view) { return read(view, NSRectCenter); }
float verticalCenter(const orvel::ui::View& view) { return center(view).y; }
float horizontalCenter(const orvel::ui::View& view) { return center(view).x; }

void leftMoveTo(orvel::ui::View& view, float v) { change(view, NSRectLeftMoveTo, v); }
void rightMoveTo(orvel::ui::View& view, float v) { change(view, NSRectRightMoveTo, v); }
void bottomMoveTo(orvel::ui::View& view, float v) { change(view, NSRectBottomMoveTo, v); }
void topMoveTo(orvel::ui::View& view, float v) { change(view, NSRectTopMoveTo, v); }
void horizontalMove(orvel::ui::View& view, float v) { change(view, NSRectHorizontalMove, v); }
void verticalMove(orvel::ui::View& view, float v) { change(view, NSRectVerticalMove, v); }
void leftResize(orvel::ui::View& view, float v) { change(view, NSRectLeftResize, v); }
void rightResize(orvel::ui::View& view, float v) { change(view, NSRectRightResize, v); }
void bottomResize(orvel::ui::View& view, float v) { change(view, NSRectBottomResize, v); }
void topResize(orvel::ui::View& view, float v) { change(view, NSRectTopResize, v); }
void leftResizeTo(orvel::ui::View& view, float v) { change(view, NSRectLeftResizeTo, v); }
void rightResizeTo(orvel::ui::View& view, float v) { change(view, NSRectRightResizeTo, v); }
void bottomResizeTo(orvel::ui::View& view, float v) { change(view, NSRectBottomResizeTo, v); }
void topResizeTo(orvel::ui::View& view, float v) { change(view, NSRectTopResizeTo, v); }
void setWidthResizingLeft(orvel::ui::View& view, float v) { change(view, NSRectSetWidthResizingLeft, v); }
void setWidthResizingRight(orvel::ui::View& view, float v) { change(view, NSRectSetWidthResizingRight, v); }
void setHeightResizingTop(orvel::ui::View& view, float v) { change(view, NSRectSetHeightResizingTop, v); }
void setHeightResizingBottom(orvel::ui::View& view, float v) {
    change(view, NSRectSetHeightResizingBottom, v);
}
void centerMoveTo(orvel::ui::View& view, FloatPoint point) {
    FloatRect frame = floatRect(view.frame());
    // The point is this function's own copy, so its address stays valid for the call.
    NSRectCenterMoveTo(&frame, &point);
    view.setFrame(toolkitRect(frame));
}
// The other coordinate is read from the present centre and so stays put: {10, 20, 30, 40} has its
// centre at (25, 40), and moving that to (25, 0) gives {10, -20, 30, 40}.
void verticalCenterMoveTo(orvel::ui::View& view, float v) { centerMoveTo(view, {horizontalCenter(view), v}); }
void horizontalCenterMoveTo(orvel::ui::View& view, float v) { centerMoveTo(view, {v, verticalCenter(view)}); }

void sizeToFit(orvel::ui::Button& button, float minimumWidth) {
    // This has to come first, because it sets the size that the next two steps widen; run later,
    // it would replace their result.
    button.sizeToFit();
    leftResize(button, 12);
    // The minimum is compared with the width that already includes the 12 points. If the fit gives
    // x 200 and width 50, the frame becomes x 188, width 62; a minimum of 80 then gives x 170,
    // with the right edge still at 250. The check matters because setWidthResizingLeft would also
    // shrink a wider button.
    if (minimumWidth > width(button)) setWidthResizingLeft(button, minimumWidth);
}

}  // namespace ALNAppKitExtend

}  // namespace insttools
