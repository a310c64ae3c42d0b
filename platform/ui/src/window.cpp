/*
 * Keeps a window's geometry, keyboard focus and pointer state, and turns raw input into calls on
 * its views. Frame changes with clamping and notification run through setFrame, which also lays
 * out the content view and tells the delegate. A press picks either a view (mouseTarget_) or a
 * move of the whole window (dragStart_), and the drag and release that follow obey that choice.
 * Views are remembered by plain pointers, so viewWillLeave has to clear them when a view leaves.
 * Showing, hiding and the delivery of presses, scrolls and keys pass through the shared
 * Application.
 */
#include "orvel/ui/window.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "application_lifetime.h"
#include "orvel/ui/application.h"
#include "orvel/ui/button.h"
#include "orvel/ui/canvas.h"
#include "orvel/ui/control.h"
#include "orvel/ui/table_view.h"
#include "orvel/ui/text_field.h"

namespace orvel::ui {

Drawer::Drawer(Size contentSize) : contentSize_(contentSize) {
  // No setter is given, so code that goes through properties can read the open state but not
  // change it.
  defineProperty("open", [this] { return PropertyValue(open_); });
}

void Drawer::setContentView(std::shared_ptr<View> view) {
  contentView_ = std::move(view);
  // Sized at once from the stored size; setContentSize resizes a view that is already there. The
  // two calls can therefore come in either order and the view still fills the drawer.
  if (contentView_) contentView_->setFrame({{0, 0}, contentSize_});
}

void Drawer::setContentSize(Size size) {
  contentSize_ = size;
  if (contentView_) contentView_->setFrameSize(size);
}

Window::Window(Rect contentRect, unsigned style) : style_(style) {
  // The frame comes first because setContentView sizes the new view from contentRect(), which
  // reads frame_ and style_.
  frame_ = frameRectForContentRect(contentRect);
  setContentView(std::make_shared<View>());
  // The one property here with a setter; the others can be read by key, but change only through
  // the window's own methods.
  defineProperty(
      "title", [this] { return PropertyValue(title_); },
      [this](const PropertyValue& v) { title_ = v.toString(); });
  defineProperty("contentView",
                 [this] { return PropertyValue(std::static_pointer_cast<Object>(contentView_)); });
  defineProperty("level", [this] { return PropertyValue(level_); });
  defineProperty("visible", [this] { return PropertyValue(visible_); });
  // Read-only: observed by a backend that places the window on a real screen.
  defineProperty("frame", [this] { return PropertyValue(toString(frame_)); });
  defineProperty("alphaValue", [this] { return PropertyValue(alpha_); });
  defineProperty("documentEdited", [this] { return PropertyValue(documentEdited_); });
}

Window::~Window() {
  detail::windowGoesAway(*this);
  // The content view is shared and may outlive the window, so its link back is cut here.
  if (contentView_) contentView_->setWindow(nullptr);
}

void Window::setContentView(std::shared_ptr<View> view) {
  if (contentView_) {
    // The focus is dropped without asking the old view to resign: its tree is being replaced, and
    // a refusal could not be honoured.
    if (firstResponder_ && firstResponder_->isDescendantOf(contentView_.get())) firstResponder_ = nullptr;
    contentView_->setWindow(nullptr);
  }
  contentView_ = std::move(view);
  if (!contentView_) return;
  // A view taken from another tree leaves it first, so that it does not stay listed under its old
  // parent while it is this window's content.
  contentView_->removeFromSuperview();
  const Rect content = contentRect();
  contentView_->setFrame({0, 0, content.width(), content.height()});
  contentView_->setWindow(this);
}

void Window::setStyleMask(unsigned style) {
  // The content rectangle is read under the old style and wrapped again under the new one. Gaining
  // or losing the title bar thus changes the frame's height, while the content keeps its place and
  // size.
  const Rect content = contentRect();
  style_ = style;
  frame_ = frameRectForContentRect(content);
}

Rect Window::frameRectForContentRect(const Rect& content) const {
  const double bar = (style_ & Titled) ? kTitleBarHeight : 0;
  // With y pointing up, the bar is added to the height alone: the origin stays at the bottom left
  // of both rectangles and the bar lies above the content.
  return {content.x(), content.y(), content.width(), content.height() + bar};
}

Rect Window::contentRect() const {
  const double bar = (style_ & Titled) ? kTitleBarHeight : 0;
  // A frame lower than its title bar gives a content height of 0, not a negative one.
  return {frame_.x(), frame_.y(), frame_.width(), std::max(0.0, frame_.height() - bar)};
}

Size Window::clampContentSize(Size size) const {
  // std::clamp needs its lower bound not to exceed the upper one, so the upper is raised to the
  // minimum when they cross. With a minimum width of 300 and a maximum of 200, a request for 250
  // gives 300.
  return {std::clamp(size.width, minSize_.width, std::max(minSize_.width, maxSize_.width)),
          std::clamp(size.height, minSize_.height, std::max(minSize_.height, maxSize_.height))};
}

void Window::setFrame(const Rect& frame) {
  const double bar = (style_ & Titled) ? kTitleBarHeight : 0;
  // The limits apply to the content, so the bar is taken off before clamping and put back after.
  // An untitled window with a minimum of 200 by 80, asked for 100 by 50, becomes 200 by 80 at the
  // requested origin.
  const Size content = clampContentSize({frame.width(), frame.height() - bar});
  const Rect clamped{frame.origin, {content.width, content.height + bar}};
  if (clamped == frame_) return;
  // Both comparisons need the old frame and so come before the assignment. They use the clamped
  // frame: a request that the limits cancel out does not count as a resize.
  const bool resized = clamped.size != frame_.size;
  const bool moved = clamped.origin != frame_.origin;
  willChangeValueForKey("frame");
  frame_ = clamped;
  didChangeValueForKey("frame");
  // The content is laid out before the delegate is called, so windowDidResize sees views at their
  // new size. The resize is reported before the move when both happened.
  if (contentView_) contentView_->setFrame({0, 0, content.width, content.height});
  if (delegate_ && resized) delegate_->windowDidResize(*this);
  if (delegate_ && moved) delegate_->windowDidMove(*this);
}

void Window::setContentSize(Size size) {
  const Rect content = contentRect();
  // The bottom left corner of the content stays fixed, so a taller content pushes the window's top
  // edge up.
  setFrame(frameRectForContentRect({content.origin, size}));
}

void Window::setMinSize(Size size) {
  minSize_ = size;
  // Asks for the current size again so that the new limit takes effect at once; if the size
  // already fits, setFrame finds no difference and returns.
  setContentSize(contentRect().size);
}

void Window::setMaxSize(Size size) {
  maxSize_ = size;
  setContentSize(contentRect().size);
}

void Window::center() {
  const Rect visible = Application::shared().mainScreen().visibleFrame;
  const double x = visible.x() + std::floor((visible.width() - frame_.width()) / 2);
  // A third of the free height above, two thirds below: the eye rests above the middle.
  const double y = visible.y() + std::floor((visible.height() - frame_.height()) * 2 / 3);
  setFrameOrigin({x, y});
}

void Window::setAlphaValue(double alpha) { changeMember("alphaValue", alpha_, std::clamp(alpha, 0.0, 1.0)); }

void Window::orderFront() {
  // A closed window may be shown again; clearing the flag lets a later close() do its work instead
  // of returning at once.
  closed_ = false;
  changeMember("visible", visible_, true);
  Application::shared().windowDidShow(*this);
}

void Window::makeKeyAndOrderFront() {
  orderFront();
  // A window opens with the focus in its first field, so that typing goes there.
  if (!firstResponder_ && contentView_) focusFirstFieldIn(*contentView_);
}

void Window::orderOut() {
  // Keeps the application from hearing twice that the same window was hidden.
  if (!visible_) return;
  changeMember("visible", visible_, false);
  Application::shared().windowDidHide(*this);
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow() == this; }

void Window::performClose() {
  // The delegate can refuse here, whereas close() goes ahead without asking.
  if (delegate_ && !delegate_->windowShouldClose(*this)) return;
  close();
}

void Window::close() {
  if (closed_) return;
  // Keeps the window alive to the end of this method, even if the delegate or the application lets
  // go of it on the way. Going through the weak pointer gives an empty one, not an exception, when
  // no shared pointer owns the window.
  const auto keep = weak_from_this().lock();
  // The result is ignored: a field that refuses to end its edit does not stop the window from
  // closing.
  endEditing();
  if (delegate_) delegate_->windowWillClose(*this);
  closed_ = true;
  // orderOut does nothing for a window that is not visible, so in that case the application is
  // told directly.
  if (visible_)
    orderOut();
  else
    Application::shared().windowDidHide(*this);
}

bool Window::makeFirstResponder(View* view) {
  if (view == firstResponder_) return true;
  // Checked before the old view is disturbed, so an impossible request leaves the focus as it was.
  // A null view passes and simply clears the focus.
  if (view && (view->window() != this || !view->acceptsFirstResponder())) return false;
  if (firstResponder_ && !firstResponder_->resignFirstResponder()) return false;
  // Nothing holds the focus while the new view is asked. If it declines, the window is left
  // without a first responder, since the old view has already resigned.
  firstResponder_ = nullptr;
  if (view && !view->becomeFirstResponder()) return false;
  firstResponder_ = view;
  return true;
}

// True means that no field stands in the way, which includes the case where none had the focus. On
// a refusal the field keeps the focus, so callers can stop.
bool Window::endEditing() {
  auto* field = dynamic_cast<TextField*>(firstResponder_);
  if (!field) return true;
  if (!field->endEditing(TextMovement::Other)) return false;
  firstResponder_ = nullptr;  // the window itself holds the focus now
  return true;
}

namespace {

void collectKeyViews(View& view, std::vector<View*>& out) {
  // Hiding a view takes its whole subtree out of the tab order, whatever the subviews' own state.
  if (view.isHidden()) return;
  if (view.canBecomeKeyView()) out.push_back(&view);
  for (const auto& subview : view.subviews()) collectKeyViews(*subview, out);
}

// The loop of focusable views in reading order: rows from the top, each left to right. A view
// joins the row of the topmost view not yet placed when its middle lies within that view's height
// (a check box beside a field is on the field's row).
std::vector<View*> keyViewLoop(View& content) {
  std::vector<View*> views;
  collectKeyViews(content, views);
  std::vector<std::pair<View*, Rect>> placed;
  // Views may sit in different parents, so their rectangles are compared in window coordinates.
  for (View* view : views) placed.push_back({view, view->convertRectToView(view->bounds(), nullptr)});
  // With y pointing up, the largest maxY is the topmost view. The stable sort keeps tree order
  // between views whose tops are level.
  std::stable_sort(placed.begin(), placed.end(),
                   [](const auto& a, const auto& b) { return a.second.maxY() > b.second.maxY(); });
  std::vector<View*> loop;
  for (auto rowStart = placed.begin(); rowStart != placed.end();) {
    const Rect& top = rowStart->second;
    // Take a field from y 100 to 124: a check box from 104 to 122 has its middle at 113 and joins
    // the row, while a field from 70 to 94 has its middle at 82 and waits for a later one. The top
    // view meets its own test, so each pass places at least one view and the loop ends.
    const auto rowEnd = std::stable_partition(rowStart, placed.end(), [&](const auto& entry) {
      const double middle = entry.second.midY();
      return middle >= top.y() && middle <= top.maxY();
    });
    std::stable_sort(rowStart, rowEnd,
                     [](const auto& a, const auto& b) { return a.second.x() < b.second.x(); });
    for (auto it = rowStart; it != rowEnd; ++it) loop.push_back(it->first);
    // The rest keep their order from the top.
    std::stable_sort(rowEnd, placed.end(),
                     [](const auto& a, const auto& b) { return a.second.maxY() > b.second.maxY(); });
    rowStart = rowEnd;
  }
  return loop;
}

}  // namespace

bool Window::focusFirstFieldIn(View& root) {
  if (!contentView_) return false;
  std::vector<View*> inside;
  // The loop is built over the whole content and then filtered, so views below root come in the
  // same order as when tabbing.
  for (View* view : keyViewLoop(*contentView_))
    if (view == &root || view->isDescendantOf(&root)) inside.push_back(view);
  const auto field = std::find_if(inside.begin(), inside.end(), [](View* view) {
    const auto* text = dynamic_cast<TextField*>(view);
    return text && text->isEditable() && text->isEnabled();
  });
  // An editable, enabled text field wins over views that come earlier in the loop; without one,
  // the first focusable view is taken. With nothing focusable inside, the focus is left alone.
  View* chosen = field != inside.end() ? *field : inside.empty() ? nullptr : inside.front();
  if (!chosen || !makeFirstResponder(chosen)) return false;
  if (auto* text = dynamic_cast<TextField*>(chosen)) text->selectAllText();
  return true;
}

void Window::selectNextKeyView(bool backwards) {
  // A view with places of its own to tab through (a table's editable cells) goes first.
  if (firstResponder_ && firstResponder_->moveKeyFocusWithin(backwards)) return;
  selectKeyViewFrom(firstResponder_, backwards);
}

void Window::selectKeyViewFollowingView(View* view) { selectKeyViewFrom(view, false); }

void Window::selectKeyViewPrecedingView(View* view) { selectKeyViewFrom(view, true); }

void Window::selectKeyViewFrom(View* from, bool backwards) {
  if (!contentView_) return;
  auto* editing = dynamic_cast<TextField*>(firstResponder_);
  // The edit ends before a target is looked for, and the field learns which way the focus is
  // going. If it refuses, the focus stays in it.
  if (editing && !editing->endEditing(backwards ? TextMovement::Backtab : TextMovement::Tab)) return;
  View* next = nullptr;
  // An explicit successor set on the view overrides the reading order, but going forwards only;
  // backwards uses the loop.
  if (from && !backwards && from->nextKeyView()) next = from->nextKeyView();
  if (!next) {
    const auto loop = keyViewLoop(*contentView_);
    if (loop.empty()) return;
    // In a loop A, B, C, going forwards from C wraps to A and going backwards from A wraps to C. A
    // null view, or one outside the loop, starts at the first view forwards and at the last one
    // backwards.
    const auto at = std::find(loop.begin(), loop.end(), from);
    if (at == loop.end())
      next = backwards ? loop.back() : loop.front();
    else if (backwards)
      next = at == loop.begin() ? loop.back() : *(at - 1);
    else
      next = at + 1 == loop.end() ? loop.front() : *(at + 1);
  }
  if (makeFirstResponder(next)) {
    if (auto* field = dynamic_cast<TextField*>(next)) field->selectAllText();
  }
}

namespace {

Button* findKeyEquivalent(View& view, std::string_view key) {
  if (view.isHidden()) return nullptr;
  // A disabled button does not end the search, so if two buttons share a key, the first enabled
  // one in tree order gets it.
  if (auto* button = dynamic_cast<Button*>(&view);
      button && button->isEnabled() && button->keyEquivalent() == key) {
    return button;
  }
  for (const auto& subview : view.subviews()) {
    if (Button* found = findKeyEquivalent(*subview, key)) return found;
  }
  return nullptr;
}

}  // namespace

Button* Window::buttonWithKeyEquivalent(std::string_view key) const {
  // An empty key is turned away here because it would match a button whose own key equivalent is
  // empty.
  return contentView_ && !key.empty() ? findKeyEquivalent(*contentView_, key) : nullptr;
}

bool Window::performKeyEquivalent(std::string_view key) {
  Button* button = buttonWithKeyEquivalent(key);
  if (!button) return false;
  button->performClick();
  return true;
}

bool Window::cancelByEscape() {
  // The order decides who gets Escape: a button bound to it, then the window's own action, then a
  // sheet, and last a window that closes on Escape. A sheet ends whatever closesOnEscape_ says.
  if (performKeyEquivalent("\x1b")) return true;
  if (escapeAction_ && escapeAction_()) return true;
  Application& app = Application::shared();
  if (sheetParent_) {
    app.endSheet(*this, ModalResponseAbort);
    return true;
  }
  if (!closesOnEscape_) return false;
  // A modal window has a session waiting for a response, so that session is stopped instead of the
  // window just being closed.
  if (app.modalWindow() == this)
    app.stopModal(ModalResponseAbort);
  else
    performClose();
  return true;
}

bool Window::performCloseKey() {
  if (!(style_ & Closable) || !visible_) return false;
  // The key counts as handled even when the delegate refuses the close, so it does not travel on
  // to the focused view.
  performClose();
  return true;
}

void Window::viewWillLeave(View& view) {
  // These pointers do not own their views and would dangle once the subtree is destroyed. The
  // resignation is a notice here, not a question: its result is ignored.
  if (firstResponder_ && firstResponder_->isDescendantOf(&view)) {
    firstResponder_->resignFirstResponder();
    firstResponder_ = nullptr;
  }
  if (mouseTarget_ && mouseTarget_->isDescendantOf(&view)) mouseTarget_ = nullptr;
  std::erase_if(inside_, [&](const auto& entry) { return entry.first->isDescendantOf(&view); });
}

void Window::setSheet(std::shared_ptr<Window> sheet) {
  attachedSheet_ = std::move(sheet);
  // The sheet must not be null, as it is used right away. The link back to the parent is what
  // cancelByEscape goes by.
  attachedSheet_->sheetParent_ = this;
  // A sheet hangs from the top of its parent's content, centred.
  const Rect content = contentRect();
  const Rect f = attachedSheet_->frame();
  // Content at x 100 and 600 wide with a sheet 300 wide puts the sheet at x 250; its top edge
  // meets the top of the content.
  attachedSheet_->setFrameOrigin(
      {content.x() + std::floor((content.width() - f.width()) / 2), content.maxY() - f.height()});
}

void Window::clearSheet() {
  // Other owners may keep the sheet alive, so its link to the parent is cleared before this
  // reference goes.
  if (attachedSheet_) attachedSheet_->sheetParent_ = nullptr;
  attachedSheet_.reset();
}

namespace {

void collectTracking(View& view, Point inWindow, std::vector<std::pair<View*, int>>& inside,
                     std::vector<std::pair<View*, int>>& moves) {
  if (view.isHidden()) return;
  // Tracking rectangles are in the view's own coordinates, so the point is converted anew for each
  // view. A view with several rectangles appears once per rectangle that holds the point, told
  // apart by id.
  const Point local = view.convertPointFromView(inWindow, nullptr);
  for (const auto& t : view.trackingRects()) {
    if (containsPoint(t.rect, local)) {
      inside.push_back({&view, t.id});
      if (t.wantsMoves) moves.push_back({&view, t.id});
    }
  }
  for (const auto& subview : view.subviews()) collectTracking(*subview, inWindow, inside, moves);
}

}  // namespace

void Window::mouseMovedTo(Point inWindow) {
  mouse_ = inWindow;
  if (!contentView_) return;
  std::vector<std::pair<View*, int>> now, moves;
  collectTracking(*contentView_, inWindow, now, moves);
  const MouseEvent event{inWindow, 0};
  // The handlers below run over local lists, with inside_ already updated: a handler that removes
  // a view makes viewWillLeave erase from inside_, which would upset a loop over it. Exits come
  // first, then entries, then moves.
  const auto before = inside_;
  inside_ = now;
  for (const auto& entry : before) {
    if (std::find(now.begin(), now.end(), entry) == now.end()) entry.first->mouseExited(event);
  }
  for (const auto& entry : now) {
    if (std::find(before.begin(), before.end(), entry) == before.end()) entry.first->mouseEntered(event);
  }
  for (const auto& entry : moves) entry.first->mouseMoved(event);
}

Cursor Window::cursorAt(Point inWindow) const {
  if (!contentView_) return Cursor::Arrow;
  // Starts at the view under the pointer and climbs until one names a cursor, so a parent's cursor
  // covers children that name none.
  for (View* v = contentView_->hitTest(inWindow); v; v = v->superview()) {
    if (auto cursor = v->cursorAt(v->convertPointFromView(inWindow, nullptr))) return *cursor;
  }
  return Cursor::Arrow;
}

void Window::mouseDown(Point inWindow, int clickCount, unsigned modifierFlags) {
  // Brings entries and exits up to date first, for a press that arrives without a move before it.
  mouseMovedTo(inWindow);
  mouseTarget_ = contentView_ ? contentView_->hitTest(inWindow) : nullptr;
  const bool onBackground = !mouseTarget_ || mouseTarget_->mouseDownCanMoveWindow();
  // A press that moves the window neither changes the focus nor reaches the view under it.
  if (movableByBackground_ && onBackground) {
    dragStart_ = inWindow;
    dragOrigin_ = frame_.origin;
    return;
  }
  // Drops a window move whose release did not arrive, so that the coming drag goes to the view.
  dragStart_.reset();
  if (!mouseTarget_) return;
  // A press on a view that takes no focus gives it to the nearest enclosing view that does (a
  // table's scroll view); a control that takes none keeps it where it was, as a button does.
  // Buttons take the focus from the keyboard only: a click on one leaves it in the field it was in.
  View* focus = mouseTarget_;
  while (focus && !focus->acceptsFirstResponder() &&
         !(dynamic_cast<Control*>(focus) && !dynamic_cast<TableView*>(focus)))
    focus = focus->superview();
  // A refusal, as from a field that will not end its edit, is not checked: the focus stays put and
  // the press is still delivered.
  if (focus && focus->acceptsFirstResponder() && !dynamic_cast<Button*>(focus)) makeFirstResponder(focus);
  Application::shared().dispatch([&] {
    mouseTarget_->mouseDown(MouseEvent{inWindow, clickCount, modifierFlags});
  });
}

void Window::scrollWheel(Point inWindow, double deltaX, double deltaY) {
  // Scrolling goes to the view under the pointer, wherever the focus is.
  View* target = contentView_ ? contentView_->hitTest(inWindow) : nullptr;
  if (!target) return;
  Application::shared().dispatch([&] { target->scrollWheel(ScrollEvent{inWindow, deltaX, deltaY}); });
}

void Window::keyDown(const KeyEvent& event) {
  if ((event.modifierFlags & (ControlKeyMask | CommandKeyMask)) &&
      (event.characters == "w" || event.characters == "W") && performCloseKey())
    return;
  // Buttons are offered the key before the focused view, so Return can press a default button
  // while a field is being edited.
  if (!event.characters.empty() && performKeyEquivalent(event.characters)) return;
  if (event.characters == "\x1b") {
    // A cell being edited drops its text first; otherwise Escape may close a sheet or an about box.
    const auto* table = dynamic_cast<TableView*>(firstResponder_);
    if (!(table && table->cellEdit()) && cancelByEscape()) return;
  }
  // The target is copied first, so the call goes to the view focused now, even if the focus moves
  // in the meantime.
  if (View* target = firstResponder_) Application::shared().dispatch([&] { target->keyDown(event); });
}

void Window::keyUp(const KeyEvent& event) {
  if (View* target = firstResponder_) Application::shared().dispatch([&] { target->keyUp(event); });
}

void Window::mouseDragged(Point inWindow) {
  mouse_ = inWindow;
  if (dragStart_) {
    // The window moves with the pointer; the point stays where it is in the window.
    setFrameOrigin({dragOrigin_.x + inWindow.x - dragStart_->x, dragOrigin_.y + inWindow.y - dragStart_->y});
    // Positions arrive relative to the window, which has just moved, so the next step starts from
    // the new origin. Pressed at x 10 with the origin at 100, a pointer at 15 moves the window to
    // 105; the same pointer is then at 10 again.
    dragOrigin_ = frame_.origin;
    return;
  }
  if (View* target = mouseTarget_)
    Application::shared().dispatch([&] { target->mouseDragged(MouseEvent{inWindow, 1}); });
}

void Window::mouseUp(Point inWindow) {
  mouse_ = inWindow;
  Application& app = Application::shared();
  if (app.draggingSession()) {
    // A drag's release is its drop; the view it began in hears no mouse-up.
    mouseTarget_ = nullptr;
    app.dropDragging(*this, inWindow);
    return;
  }
  if (dragStart_) {
    dragStart_.reset();
    return;
  }
  View* target = mouseTarget_;
  // Cleared before the view hears of the release, so whatever its handler sets off does not find a
  // press still under way.
  mouseTarget_ = nullptr;
  if (target) Application::shared().dispatch([&] { target->mouseUp(MouseEvent{inWindow, 1}); });
}

// Draws the content area alone, without title bar or attached sheet.
Image Window::render() const {
  const Rect content = contentRect();
  // Rounded up so that a fraction of a pixel is not cut off: 100.4 by 50.2 gives an image of 101
  // by 51.
  Image image(static_cast<int>(std::ceil(content.width())), static_cast<int>(std::ceil(content.height())));
  cairo_t* cr = cairo_create(image.surface());
  // Window coordinates have y up; Cairo's device has y down.
  cairo_translate(cr, 0, image.height());
  cairo_scale(cr, 1, -1);
  Canvas canvas(cr, false);
  if (opaque_ || background_.alpha > 0) {
    canvas.setFillColor(background_);
    canvas.fillRect({0, 0, content.width(), content.height()});
  }
  if (contentView_) contentView_->drawInSuperview(canvas);
  cairo_destroy(cr);
  // Cairo may hold drawing back; the flush completes it before the pixels are read directly.
  cairo_surface_flush(image.surface());
  return image;
}

}  // namespace orvel::ui
