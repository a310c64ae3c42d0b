/*
 * Maintains a tree of views that are drawn, resized and hit-tested together. A parent shares
 * ownership of its subviews, while superview_ and window_ are plain back pointers that adding,
 * removing and destroying views must keep in step. frame_ places a view in its superview's
 * coordinates and bounds_ describes its own; drawing, hit testing and conversion map between the
 * two, mirroring y where the directions differ. A change of frame size travels down the tree, each
 * subview adjusting by its autoresizing mask. Key and scroll events not handled by a view climb to
 * its superview.
 */
#include "orvel/ui/view.h"

#include <algorithm>

#include "application_lifetime.h"
#include "orvel/notification_center.h"
#include "orvel/ui/application.h"
#include "orvel/ui/canvas.h"
#include "orvel/ui/control.h"
#include "orvel/ui/responder.h"
#include "orvel/ui/window.h"

namespace orvel::ui {

View::View(Rect frame) : frame_(frame), bounds_({0, 0}, frame.size) {
  defineProperty(
      "frame", [this] { return PropertyValue(toString(frame_)); },
      [this](const PropertyValue& v) {
        // Text that doesn't parse as a rectangle leaves the frame as it is.
        if (const auto r = rectFromString(v.toString())) setFrame(*r);
      });
  defineProperty(
      "tag", [this] { return PropertyValue(tag_); },
      [this](const PropertyValue& v) { tag_ = static_cast<int>(v.toInt().value_or(0)); });
  defineProperty(
      "toolTip", [this] { return PropertyValue(toolTip_); },
      [this](const PropertyValue& v) { toolTip_ = v.toString(); });
  defineProperty(
      "hidden", [this] { return PropertyValue(hidden_); },
      [this](const PropertyValue& v) { setHidden(v.toBool()); });
  // Has no setter: the count changes only through display().
  defineProperty("displayCount", [this] { return PropertyValue(static_cast<std::int64_t>(displayCount_)); });
}

// Draws nothing itself: it marks the view and raises the count between the two key-value calls, so
// observers of "displayCount" hear of it. The mark stays until drawInSuperview() has run.
void View::display() {
  needsDisplay_ = true;
  willChangeValueForKey("displayCount");
  ++displayCount_;
  didChangeValueForKey("displayCount");
}

void View::drawInSuperview(Canvas& canvas) {
  if (hidden_) return;
  canvas.save();
  canvas.translate(frame_.x(), frame_.y());
  // Clipping comes before the shift by the bounds origin, because this rectangle is the frame's
  // area counted from its own corner.
  canvas.clipRect({0, 0, frame_.width(), frame_.height()});
  if (isFlipped() != canvas.isFlipped()) canvas.flipWithin(frame_.height());
  // Moves the content so that the bounds origin falls on the frame's corner: with bounds starting
  // at y = 30, content at y = 30 appears there. This is how a view scrolls.
  canvas.translate(-bounds_.x(), -bounds_.y());
  draw(canvas, bounds_);
  drawSubviews(canvas);
  canvas.restore();
  needsDisplay_ = false;
}

void View::drawSubviews(Canvas& canvas) {
  // First to last, so later subviews cover earlier ones; hitTest() walks the other way and must
  // stay in step.
  for (const auto& subview : subviews_) subview->drawInSuperview(canvas);
}

bool View::mouseDownCanMoveWindow() const { return dynamic_cast<const Control*>(this) == nullptr; }

View::~View() {
  detail::viewGoesAway(*this);
  // Subviews held elsewhere outlive this one: they leave its window with it.
  for (auto& subview : subviews_) {
    // Cleared before setWindow(), whose viewDidMoveToWindow() call would otherwise find a
    // superview that is being destroyed.
    subview->superview_ = nullptr;
    subview->setWindow(nullptr);
  }
}

void View::setFrame(const Rect& frame) {
  if (frame == frame_) return;
  const Size oldSize = frame_.size;
  willChangeValueForKey("frame");
  frame_ = frame;
  // Only the size follows the frame; the bounds origin, and with it the scroll position, is kept.
  bounds_.size = frame.size;
  didChangeValueForKey("frame");
  // Runs after bounds_ has its new size, which resizeWithOldSuperviewSize() reads from the
  // superview. A mere move resizes nothing.
  if (autoresizesSubviews_ && oldSize != frame.size) resizeSubviewsWithOldSize(oldSize);
  needsDisplay_ = true;
  // Posted last, so observers find the subviews already resized.
  if (postsFrameChanges_) NotificationCenter::defaultCenter().post(kViewFrameDidChangeNotification, this);
}

void View::setBounds(const Rect& bounds) {
  bounds_ = bounds;
  needsDisplay_ = true;
}

void View::addSubview(std::shared_ptr<View> view) {
  // Adding an ancestor would close a loop in the tree, and the walks along superview_ would never
  // end.
  if (!view || view.get() == this || isDescendantOf(view.get())) return;
  // The shared pointer parameter keeps the view alive while its old superview lets go. Adding a
  // view again to the same superview moves it to the top.
  view->removeFromSuperview();
  view->superview_ = this;
  subviews_.push_back(view);
  // Comes last so that viewDidMoveToWindow() already finds the view in its new superview.
  view->setWindow(window_);
}

void View::removeFromSuperview() {
  View* parent = superview_;
  if (!parent) return;
  // Keep this view alive while it leaves; its superview may hold the last reference.
  auto self = std::find_if(parent->subviews_.begin(), parent->subviews_.end(),
                           [this](const auto& v) { return v.get() == this; });
  if (self == parent->subviews_.end()) return;
  const auto keep = *self;
  // The window is told while the view is still linked into the tree, so it can still follow
  // superview_ and window_.
  if (window_) window_->viewWillLeave(*this);
  parent->subviews_.erase(self);
  superview_ = nullptr;
  setWindow(nullptr);
}

// A view counts as its own descendant.
bool View::isDescendantOf(const View* other) const {
  for (const View* v = this; v; v = v->superview_) {
    if (v == other) return true;
  }
  return false;
}

Window* View::window() const { return window_; }

void View::setWindow(Window* window) {
  if (window_ == window) return;
  window_ = window;
  // Subviews switch first, so when this view's viewDidMoveToWindow() runs its whole subtree has
  // the new window.
  for (auto& subview : subviews_) subview->setWindow(window);
  viewDidMoveToWindow();
}

// Searches depth first and returns the first match, beginning with the view itself.
View* View::viewWithTag(int tag) {
  if (tag_ == tag) return this;
  for (auto& subview : subviews_) {
    if (View* found = subview->viewWithTag(tag)) return found;
  }
  return nullptr;
}

bool View::isHiddenOrHasHiddenAncestor() const {
  for (const View* v = this; v; v = v->superview_) {
    if (v->hidden_) return true;
  }
  return false;
}

namespace {

// One axis of the autoresizing rules: the new (margin before, length) for a change `delta` of
// the container, given which of the three parts are flexible.
std::pair<double, double> resizeAxis(double before, double length, double after, double delta,
                                     bool flexBefore, bool flexLength, bool flexAfter) {
  const int flexible = int(flexBefore) + int(flexLength) + int(flexAfter);
  if (flexible == 0 || delta == 0) return {before, length};
  // Flexible parts share the change in proportion to their size. For parts 20, 60 and 20 with the
  // last two flexible, total is 80; a delta of 50 adds 37.5 to the length and leaves 12.5 for the
  // margin after it.
  double total = (flexBefore ? before : 0) + (flexLength ? length : 0) + (flexAfter ? after : 0);
  const auto share = [&](bool flex, double part) {
    if (!flex) return 0.0;
    // Flexible parts that add up to nothing have no proportion to go by, so they split the change
    // evenly: 30 over two parts is 15 each.
    return total > 0 ? delta * part / total : delta / flexible;
  };
  const double newBefore = before + share(flexBefore, before);
  const double newLength = std::max(0.0, length + share(flexLength, length));
  return {newBefore, newLength};
}

}  // namespace

void View::resizeWithOldSuperviewSize(Size oldSize) {
  if (!superview_ || autoresizingMask_ == NotSizable) return;
  // The superview already has its new size, which is why the old one has to be passed in.
  const Size newSize = superview_->bounds_.size;
  Rect f = frame_;
  const auto [x, w] = resizeAxis(f.x(), f.width(), oldSize.width - f.maxX(), newSize.width - oldSize.width,
                                 autoresizingMask_ & MinXMargin, autoresizingMask_ & WidthSizable,
                                 autoresizingMask_ & MaxXMargin);
  // The margins are named by the superview's own y axis: in a flipped superview the "minimum y"
  // margin is the top one, and the rule stays the same.
  const auto [y, h] = resizeAxis(f.y(), f.height(), oldSize.height - f.maxY(),
                                 newSize.height - oldSize.height, autoresizingMask_ & MinYMargin,
                                 autoresizingMask_ & HeightSizable, autoresizingMask_ & MaxYMargin);
  // Going through setFrame() carries the change on to this view's own subviews.
  setFrame({x, y, w, h});
}

void View::resizeSubviewsWithOldSize(Size oldSize) {
  // Loops over a copy, because observers of a frame change may add or remove subviews meanwhile.
  for (const auto subviews = subviews_; const auto& subview : subviews)
    subview->resizeWithOldSuperviewSize(oldSize);
}

// With frame (10, 20, 100, 50) and bounds at 0, the point (15, 30) becomes (5, 10), or (5, 40)
// where the directions differ. Without a superview they count as the same.
Point View::fromSuperview(Point p) const {
  const double dx = p.x - frame_.x();
  const double dy = p.y - frame_.y();
  const bool sameDirection = !superview_ || superview_->isFlipped() == isFlipped();
  return {bounds_.x() + dx, bounds_.y() + (sameDirection ? dy : frame_.height() - dy)};
}

// Undoes fromSuperview(): both mirror within the frame's height, so the two must change together.
Point View::toSuperview(Point p) const {
  const double dx = p.x - bounds_.x();
  const double dy = p.y - bounds_.y();
  const bool sameDirection = !superview_ || superview_->isFlipped() == isFlipped();
  return {frame_.x() + dx, frame_.y() + (sameDirection ? dy : frame_.height() - dy)};
}

Point View::convertPointToView(Point p, const View* to) const {
  // Up to the window's base, then down to the target.
  for (const View* v = this; v; v = v->superview_) p = v->toSuperview(p);
  // A null target asks for window base coordinates, which the climb has just reached.
  if (!to) return p;
  std::vector<const View*> chain;
  for (const View* v = to; v; v = v->superview_) chain.push_back(v);
  // The chain was gathered from the target upward, so it is walked in reverse to go down from the
  // root. The result makes sense only if both views hang under the same root.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->fromSuperview(p);
  return p;
}

Point View::convertPointFromView(Point p, const View* from) const {
  if (from) return from->convertPointToView(p, this);
  std::vector<const View*> chain;
  for (const View* v = this; v; v = v->superview_) chain.push_back(v);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->fromSuperview(p);
  return p;
}

Rect View::convertRectToView(const Rect& r, const View* to) const {
  const Point a = convertPointToView(r.origin, to);
  const Point b = convertPointToView({r.maxX(), r.maxY()}, to);
  // Where y is mirrored the two corners swap their order, so the origin is the smaller of each
  // coordinate and the size an absolute difference.
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

Rect View::convertRectFromView(const Rect& r, const View* from) const {
  const Point a = convertPointFromView(r.origin, from);
  const Point b = convertPointFromView({r.maxX(), r.maxY()}, from);
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

View* View::hitTest(Point inSuperview) {
  if (hidden_) return nullptr;
  const Point local = fromSuperview(inSuperview);
  // Tested before the subviews, so a part of a subview outside these bounds can't be hit, just as
  // drawing clips it.
  if (!containsPoint(bounds_, local)) return nullptr;
  // Later subviews lie on top.
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    // A view's own coordinates are its subviews' superview coordinates, so the local point can be
    // passed down as it is.
    if (View* hit = (*it)->hitTest(local)) return hit;
  }
  return this;
}

int View::addTrackingRect(const Rect& rect, bool wantsMoves) {
  trackingRects_.push_back({nextTrackingId_, rect, wantsMoves});
  // Returns the id stored in the entry above, then advances, so ids aren't reused after a removal.
  return nextTrackingId_++;
}

void View::removeTrackingRect(int id) {
  std::erase_if(trackingRects_, [id](const TrackingRect& t) { return t.id == id; });
}

void View::addCursorRect(const Rect& rect, Cursor cursor) { cursorRects_.push_back({rect, cursor}); }

std::optional<Cursor> View::cursorAt(Point local) const {
  // Where cursor rectangles overlap, the one added last wins.
  for (auto it = cursorRects_.rbegin(); it != cursorRects_.rend(); ++it) {
    if (containsPoint(it->first, local)) return it->second;
  }
  return std::nullopt;
}

void View::draw(Canvas&, const Rect&) {}

void View::keyDown(const KeyEvent& event) {
  if (superview_) superview_->keyDown(event);
}

void View::insertNextResponder(Responder* responder) {
  if (!responder || responder == nextResponder_) return;
  // The newcomer takes over the current next responder before the view points to it, so the rest
  // of the chain stays reachable. Whatever it pointed to before is replaced.
  responder->setNextResponder(nextResponder_);
  nextResponder_ = responder;
}

void View::keyUp(const KeyEvent& event) {
  if (superview_) superview_->keyUp(event);
}

void View::scrollWheel(const ScrollEvent& event) {
  if (superview_) superview_->scrollWheel(event);
}

std::string View::toolTipAt(Point) const { return toolTip_; }

}  // namespace orvel::ui

namespace orvel::ui {

void View::registerForDraggedTypes(std::vector<std::string> types) {
  changeMember("registeredDraggedTypes", draggedTypes_, std::move(types));
}

void View::dragImage(std::shared_ptr<Image> image, Point at, DraggingPasteboard pasteboard, bool slideBack) {
  // The session records this view as the source of the drag and takes over the pasteboard and the
  // image.
  Application::shared().beginDragging(
      DraggingSession{std::move(pasteboard), this, std::move(image), at, slideBack});
}

}  // namespace orvel::ui
