/*
 * Reads and changes the position and size of views, moves keyboard focus between them, and finds
 * the mouse in view or window coordinates. The getters take a copy of the frame through FrameOf
 * and pass it to an NSRect function. The setters go through ChangeFrame, which reads the frame,
 * lets an NSRect function alter the copy and writes it back. The edge arithmetic thus lives in the
 * NSRect functions, and null views are dealt with in these two helpers. Mouse queries answer with
 * a far-away point when there is no position to give.
 */
#include "Borrin/ViewGeometry.h"

namespace borrin {

namespace {

using orvel::ui::View;

// A null view yields a zero rectangle, so the getters built on this need no null check of their
// own.
NSRect FrameOf(const View* view) { return view ? view->frame() : NSRect{}; }

// Applies a rectangle function to the view's frame and writes the frame back.
template <typename Change>
void ChangeFrame(View* view, Change change) {
    // Without a view the change is never called, which makes every setter built on this do nothing
    // on null.
    if (!view) return;
    NSRect frame = view->frame();
    // The function runs right here, before ChangeFrame returns, so the callers' lambdas can
    // capture their parameters by reference.
    change(&frame);
    // Written back even when the change left the rectangle as it was.
    view->setFrame(frame);
}

// The answer for "no mouse position". It is an ordinary point value, so callers have to compare
// against it before calculating with it.
constexpr NSPoint kFarAway{kFarAwayCoordinate, kFarAwayCoordinate};

}  // namespace

namespace XViewTabFocus {

void getTabFocus(View* view) {
    // Focus belongs to the window, so a view that is not in one is left alone; the two functions
    // below follow the same rule.
    if (view && view->window()) view->window()->makeFirstResponder(view);
}

void forwardTabFocus(View* view) {
    if (view && view->window()) view->window()->selectKeyViewFollowingView(view);
}

void backTabFocus(View* view) {
    if (view && view->window()) view->window()->selectKeyViewPrecedingView(view);
}

}  // namespace XViewTabFocus

namespace XViewPoint {

NSPoint mouseLocation(const View* view) {
    const orvel::ui::Window* window = view ? view->window() : nullptr;
    if (!window || !window->contentView()) return kFarAway;
    const NSPoint inWindow = XWindowPoint::mouseLocation(window);
    // The marker is passed on unconverted; a conversion could shift it to a point that no longer
    // equals kFarAway, and callers would take it for a real position.
    if (inWindow == kFarAway) return kFarAway;
    // The window's position is taken as a point of the content view, the reason a window without
    // one is turned away above.
    return view->convertPointFromView(inWindow, window->contentView().get());
}

NSPoint leftBottom(const View* view) {
    // The rectangle functions take a pointer, so the copy needs a name; it lives until the call
    // returns.
    const NSRect frame = FrameOf(view);
    return NSRectLeftBottom(&frame);
}

NSPoint leftTop(const View* view) {
    const NSRect frame = FrameOf(view);
    return NSRectLeftTop(&frame);
}

NSPoint rightBottom(const View* view) {
    const NSRect frame = FrameOf(view);
    return NSRectRightBottom(&frame);
}

NSPoint rightTop(const View* view) {
    const NSRect frame = FrameOf(view);
    return NSRectRightTop(&frame);
}

NSPoint center(const View* view) {
    const NSRect frame = FrameOf(view);
    return NSRectCenter(&frame);
}

void centerMoveTo(View* view, NSPoint point) {
    // The point is this function's own parameter, so handing out its address leaves the caller's
    // point untouched.
    ChangeFrame(view, [&](NSRect* frame) { NSRectCenterMoveTo(frame, &point); });
}

}  // namespace XViewPoint

namespace XViewSizeVertical {

void verticalMove(View* view, float dy) {
    ChangeFrame(view, [&](NSRect* frame) { NSRectVerticalMove(frame, dy); });
}
float top(const View* view) {
    const NSRect frame = FrameOf(view);
    return NSRectTop(&frame);
}
void topMoveTo(View* view, float value) {
    ChangeFrame(view, [&](NSRect* frame) { NSRectTopMoveTo(frame, value); });
}
void topResize(View* view, float delta) {
    ChangeFrame(view, [&](NSRect* frame) { NSRectTopResize(frame, delta); });
}
void topResizeTo(View* view, float value) {
    ChangeFrame(view, [&](NSRect* frame) { NSRectTopResizeTo(frame, value); });
}
float bottom(const View* view) {
    const NSRect frame = FrameOf(view);
    return NSRectBottom(&frame);
}
void bottomMoveTo(View* view, float value) {
    ChangeFrame(view, [&](NSRect* frame) { NSRectBottomMoveTo(frame, value); });
}
void bottomResize(View* view, float delta) {
    ChangeFrame(view, [&](NSRect* frame) { NSRectBottomResize(frame, delta); });
}
void bottomResizeTo(View* view, float value) {
    ChangeFrame(view, [&](NSRect* frame) { NSRectBottomResizeTo(frame, value); });
}
float height(const View* view) {
    const NSRect frame = FrameOf(view);
    return NSRectHeight(&frame);
}
void setHeightResizingTop(View* view, float value) {
    ChangeFrame(view, [&](NSRect* frame) { NSRectSetHeightResizingTop(frame, value); });
}
void setHeightResizingBottom(View* view, float value) {
    ChangeFrame(view, [&](NSRect* frame) { NSRectSetHeightResizingBottom(frame, value); });
}
// Narrowed to float like the other values in this namespace; the point's own coordinate may be
// more precise.
float verticalCenter(const View* view) { return static_cast<float>(XViewPoint::center(view).y); }
void verticalCenterMoveTo(View* view, float y) {
    // The current x is read first and passed back, so only y changes: a centre at (40, 70) with y
    // = 100 goes to (40, 100). On a null view the read gives the zero rectangle's centre and the
    // move does nothing.
    XViewPoint::centerMoveTo(view, {XViewPoint::center(view).x, y});
}

}  // namespace XViewSizeVertical

namespace XViewSizeHorizontal {

void horizontalMove(View* view, float dx) {
    ChangeFrame(view, [&](NSRect* frame) { NSRectHorizontalMove(frame, dx); });
}
float left(const View* view) {
    const NSRect frame = FrameOf(view);
    return NSRectLeft(&frame);
}
void leftMoveTo(View* view, float value) {
    ChangeFrame(view, [&](NSRect* frame) { NSRectLeftMoveTo(frame, value); });
}
void leftResize(View* view, float delta) {
    ChangeFrame(view, [&](NSRect* frame) { NSRectLeftResize(frame, delta); });
}
void leftResizeTo(View* view, float value) {
    ChangeFrame(view, [&](NSRect* frame) { NSRectLeftResizeTo(frame, value); });
}
float right(const View* view) {
    const NSRect frame = FrameOf(view);
    return NSRectRight(&frame);
}
void rightMoveTo(View* view, float value) {
    ChangeFrame(view, [&](NSRect* frame) { NSRectRightMoveTo(frame, value); });
}
void rightResize(View* view, float delta) {
    ChangeFrame(view, [&](NSRect* frame) { NSRectRightResize(frame, delta); });
}
void rightResizeTo(View* view, float value) {
    ChangeFrame(view, [&](NSRect* frame) { NSRectRightResizeTo(frame, value); });
}
float width(const View* view) {
    const NSRect frame = FrameOf(view);
    return NSRectWidth(&frame);
}
void setWidthResizingLeft(View* view, float value) {
    ChangeFrame(view, [&](NSRect* frame) { NSRectSetWidthResizingLeft(frame, value); });
}
void setWidthResizingRight(View* view, float value) {
    ChangeFrame(view, [&](NSRect* frame) { NSRectSetWidthResizingRight(frame, value); });
}
float horizontalCenter(const View* view) { return static_cast<float>(XViewPoint::center(view).x); }
void horizontalCenterMoveTo(View* view, float x) {
    // The mirror of verticalCenterMoveTo: y is read from the present centre and kept, so (40, 70)
    // with x = 100 goes to (100, 70).
    XViewPoint::centerMoveTo(view, {x, XViewPoint::center(view).y});
}

}  // namespace XViewSizeHorizontal

namespace XViewRect {

NSRect frameFromWindow(const View* view) {
    // Null gives an empty rectangle, while a view outside a window, or in one without a content
    // view, gives its plain frame, so the caller cannot tell from the result whether a conversion
    // took place.
    if (!view) return {};
    const orvel::ui::Window* window = view->window();
    if (!window || !window->contentView()) return view->frame();
    return view->convertRectFromView(view->frame(), window->contentView().get());
}

}  // namespace XViewRect

namespace XWindowPoint {

NSPoint mouseLocation(const orvel::ui::Window* window) {
    // The window may have no mouse position to report, so it is tested before it is dereferenced.
    // The view version above relies on getting exactly kFarAway in that case.
    if (!window || !window->mouseLocation()) return kFarAway;
    return *window->mouseLocation();
}

}  // namespace XWindowPoint

}  // namespace borrin
