// Views: rectangles of a window that draw themselves, hold subviews and take the mouse.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/ui/dragging.h"
#include "orvel/ui/geometry.h"
#include "orvel/ui/object.h"
#include "orvel/ui/responder.h"

namespace orvel::ui {

class Canvas;
class Responder;
class Window;

// Which parts of a view follow when its superview changes size.
enum Autoresizing : unsigned {
  NotSizable = 0,
  MinXMargin = 1,
  WidthSizable = 2,
  MaxXMargin = 4,
  MinYMargin = 8,
  HeightSizable = 16,
  MaxYMargin = 32,
};

enum class Cursor { Arrow, IBeam, PointingHand, OpenHand, ClosedHand, ResizeLeftRight, ResizeUpDown };

// Modifier keys held during an event. Control stands in for the other platform's Command key.
enum ModifierFlags : unsigned {
  ShiftKeyMask = 1u << 17,
  ControlKeyMask = 1u << 18,
  AlternateKeyMask = 1u << 19,
  CommandKeyMask = 1u << 20,
};

struct MouseEvent {
  Point locationInWindow;
  int clickCount = 1;
  unsigned modifierFlags = 0;
};

// A turn of the mouse wheel (or a swipe) over a point of the window, in wheel steps: positive
// deltaY asks to see what lies further down, positive deltaX what lies further right.
struct ScrollEvent {
  Point locationInWindow;
  double deltaX = 0;
  double deltaY = 0;
};

// Key codes of the keys programs tell apart by code rather than by character.
inline constexpr int kKeyCodeReturn = 36;
inline constexpr int kKeyCodeEscape = 53;
inline constexpr int kKeyCodeKeypadEnter = 76;
inline constexpr int kKeyCodeDeleteForward = 117;
inline constexpr int kKeyCodeLeftArrow = 123;
inline constexpr int kKeyCodeRightArrow = 124;
inline constexpr int kKeyCodeHome = 115;
inline constexpr int kKeyCodePageUp = 116;
inline constexpr int kKeyCodeEnd = 119;
inline constexpr int kKeyCodePageDown = 121;
inline constexpr int kKeyCodeDownArrow = 125;
inline constexpr int kKeyCodeUpArrow = 126;

struct KeyEvent {
  int keyCode = 0;
  std::string characters;
  unsigned modifierFlags = 0;
};

// Name of the notification a view posts on the default centre after its frame changed
// (when it posts frame changes), with the view as object.
inline constexpr const char* kViewFrameDidChangeNotification = "ViewFrameDidChange";

class View : public Object {
 public:
  explicit View(Rect frame = {});
  ~View() override;
  std::string className() const override { return "View"; }

  Rect frame() const { return frame_; }
  // Subviews follow the new size by their autoresizing masks (when this view autoresizes them).
  virtual void setFrame(const Rect& frame);
  void setFrameOrigin(Point origin) { setFrame({origin, frame_.size}); }
  void setFrameSize(Size size) { setFrame({frame_.origin, size}); }
  Rect bounds() const { return bounds_; }
  void setBounds(const Rect& bounds);
  void setBoundsOrigin(Point origin) { setBounds({origin, bounds_.size}); }
  virtual bool isFlipped() const { return flipped_; }
  void setFlipped(bool flipped) { flipped_ = flipped; }

  View* superview() const { return superview_; }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  void addSubview(std::shared_ptr<View> view);
  void removeFromSuperview();
  bool isDescendantOf(const View* other) const;
  Window* window() const;

  int tag() const { return tag_; }
  void setTag(int tag) { changeMember("tag", tag_, tag); }
  // This view or the first of its descendants (depth first, in subview order) with the tag.
  View* viewWithTag(int tag);
  const std::string& toolTip() const { return toolTip_; }
  void setToolTip(std::string text) { changeMember("toolTip", toolTip_, std::move(text)); }
  bool isHidden() const { return hidden_; }
  // Virtual so that a view can reset its own state when it hides (the "hidden" key sets it too).
  virtual void setHidden(bool hidden) { changeMember("hidden", hidden_, hidden); }
  bool isHiddenOrHasHiddenAncestor() const;

  unsigned autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask & 63u; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }
  bool postsFrameChangedNotifications() const { return postsFrameChanges_; }
  void setPostsFrameChangedNotifications(bool on) { postsFrameChanges_ = on; }
  // The platform's rules: the change of the superview's width (height) is shared among the
  // flexible parts (left margin, width, right margin) in proportion to their present sizes, or
  // evenly when they are all zero; no flexible part: the view keeps its frame.
  void resizeWithOldSuperviewSize(Size oldSize);
  void resizeSubviewsWithOldSize(Size oldSize);

  // Coordinates between this view and another of the same window (null: the window's base).
  Point convertPointFromView(Point p, const View* from) const;
  Point convertPointToView(Point p, const View* to) const;
  Rect convertRectFromView(const Rect& r, const View* from) const;
  Rect convertRectToView(const Rect& r, const View* to) const;
  // The deepest visible view under a point of the superview's coordinates (this view's
  // superview), or null.
  View* hitTest(Point inSuperview);

  // Mouse: down, dragged, up at points of the window; enter, leave and move over tracking areas.
  virtual void mouseDown(const MouseEvent&) {}
  virtual void mouseDragged(const MouseEvent&) {}
  virtual void mouseUp(const MouseEvent&) {}
  virtual void mouseEntered(const MouseEvent&) {}
  virtual void mouseExited(const MouseEvent&) {}
  virtual void mouseMoved(const MouseEvent&) {}
  // The wheel reaches the view under the pointer; one that does not scroll passes it on to its
  // superview.
  virtual void scrollWheel(const ScrollEvent& event);
  // Keys reach the first responder; a view that does not handle one passes it to its superview.
  virtual void keyDown(const KeyEvent& event);
  virtual void keyUp(const KeyEvent& event);
  // The tool tip for a point of the view (its own tool tip unless a view shows one per part).
  virtual std::string toolTipAt(Point local) const;
  // A rectangle (in this view's coordinates) whose enter/leave (and moves, when asked) this view
  // hears. Returns an id for removeTrackingRect.
  int addTrackingRect(const Rect& rect, bool wantsMoves = false);
  void removeTrackingRect(int id);
  struct TrackingRect {
    int id;
    Rect rect;
    bool wantsMoves;
  };
  const std::vector<TrackingRect>& trackingRects() const { return trackingRects_; }
  void addCursorRect(const Rect& rect, Cursor cursor);
  void discardCursorRects() { cursorRects_.clear(); }
  // The cursor over a point of this view's coordinates; nothing when no cursor rect holds it.
  virtual std::optional<Cursor> cursorAt(Point local) const;
  // In a window movable by its background, whether a press on this view drags the window;
  // controls take their presses themselves.
  virtual bool mouseDownCanMoveWindow() const;

  // Keyboard focus: a click gives it to the view clicked, or to the nearest view above it that
  // takes it; Tab and Shift-Tab only to key views.
  virtual bool acceptsFirstResponder() const { return false; }
  virtual bool canBecomeKeyView() const { return acceptsFirstResponder(); }
  // Tab or Shift+Tab while the view has the focus: true when the view moved it among places of
  // its own; false lets the window move it to the next view.
  virtual bool moveKeyFocusWithin(bool /*backwards*/) { return false; }
  virtual bool becomeFirstResponder() { return true; }
  // False keeps the focus (an edit that does not validate).
  virtual bool resignFirstResponder() { return true; }
  // Actions a menu item sends to the focused view (an edit menu's "cut:", "copy:" ...): whether
  // it takes the action now, and taking it (false when it did not).
  virtual bool canPerformResponderAction(std::string_view) const { return false; }
  virtual bool performResponderAction(std::string_view) { return false; }
  // Responders asked, in chain order, for a responder action this view does not take; the view
  // does not own them.
  Responder* nextResponder() const { return nextResponder_; }
  void setNextResponder(Responder* next) { nextResponder_ = next; }
  // Puts `responder` directly after this view, before the responders that followed it.
  void insertNextResponder(Responder* responder);
  View* nextKeyView() const { return nextKeyView_; }
  void setNextKeyView(View* next) { nextKeyView_ = next; }

  // Dragging: a view registered for types is a drop target for drags that carry one of them; a
  // drag ended over it with one is handed to performDragOperation (true: taken).
  void registerForDraggedTypes(std::vector<std::string> types);
  const std::vector<std::string>& registeredDraggedTypes() const { return draggedTypes_; }
  virtual bool performDragOperation(const DraggingInfo&) { return false; }
  // Starts a drag from this view (in a mouse-down): the application holds it until the button is
  // released over a window. The image starts at a point of this view; with slideBack it goes back
  // when no view takes the drag.
  void dragImage(std::shared_ptr<Image> image, Point at, DraggingPasteboard pasteboard,
                 bool slideBack = true);

  // Drawing of this view's own content, in its coordinates; subviews draw after it.
  virtual void draw(Canvas& canvas, const Rect& dirty);
  // This view and its subviews, each clipped to its frame, drawn into a canvas in the
  // superview's coordinates (as a window renders its content).
  void drawInSuperview(Canvas& canvas);
  // The subviews over what this view drew, in its own coordinates.
  void drawSubviews(Canvas& canvas);
  // A view that shows its subviews as part of its own picture, clipped to it: a window on the
  // screen gives them no widgets of their own.
  virtual bool drawsSubviews() const { return false; }
  void setNeedsDisplay(bool needs = true) { needsDisplay_ = needs; }
  bool needsDisplay() const { return needsDisplay_; }
  // Redraws at once: a window on the screen draws the view again now; the observable
  // "displayCount" counts these requests, so tests see how often a view asked to be redrawn.
  void display();
  unsigned long displayCount() const { return displayCount_; }
  // Sizes the view to its content; the plain view has none.
  virtual void sizeToFit() {}
  // Printing: where a page that would end at `proposedBottom` ends instead, so that no line is cut
  // in two (both counted down from the view's top edge, the page starting at `top`).
  virtual double adjustPageHeight(double /*top*/, double proposedBottom) const { return proposedBottom; }
  // What the text dump of a window says of this view besides frame, tag and state (title,
  // value ...); empty for a plain view.
  virtual std::string dumpDetails() const { return {}; }
  // The title a person reads on the view (a button's title, a label's text); empty when none.
  virtual std::string visibleTitle() const { return {}; }

 protected:
  // Called when the view joined or left a window (directly or with an ancestor).
  virtual void viewDidMoveToWindow() {}

 private:
  friend class Window;
  void setWindow(Window* window);
  // Maps a point of the superview into this view's coordinates (and back).
  Point fromSuperview(Point p) const;
  Point toSuperview(Point p) const;

  Rect frame_;
  Rect bounds_;
  bool flipped_ = false;
  View* superview_ = nullptr;
  Window* window_ = nullptr;  // set on the content view and its descendants
  std::vector<std::shared_ptr<View>> subviews_;
  int tag_ = 0;
  std::string toolTip_;
  bool hidden_ = false;
  unsigned autoresizingMask_ = NotSizable;
  bool autoresizesSubviews_ = true;
  bool postsFrameChanges_ = true;
  bool needsDisplay_ = true;
  unsigned long displayCount_ = 0;
  std::vector<TrackingRect> trackingRects_;
  int nextTrackingId_ = 1;
  std::vector<std::pair<Rect, Cursor>> cursorRects_;
  View* nextKeyView_ = nullptr;
  std::vector<std::string> draggedTypes_;
  Responder* nextResponder_ = nullptr;
};

}  // namespace orvel::ui
