// Windows: a content view in a frame on the screen, with a title, a first responder, key
// equivalents, sheets and drawers. Headless, a window renders into an image.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "orvel/ui/image.h"
#include "orvel/ui/object.h"
#include "orvel/ui/view.h"

namespace orvel::ui {

class Button;
class Window;

enum WindowStyle : unsigned {
  Borderless = 0,
  Titled = 1,
  Closable = 2,
  Miniaturizable = 4,
  Resizable = 8,
};

// Window levels, lowest first.
enum WindowLevel : int { NormalLevel = 0, FloatingLevel = 3, ModalPanelLevel = 8, StatusLevel = 25 };

class WindowDelegate {
 public:
  virtual ~WindowDelegate() = default;
  virtual bool windowShouldClose(Window&) { return true; }
  virtual void windowWillClose(Window&) {}
  virtual void windowDidResize(Window&) {}
  virtual void windowDidMove(Window&) {}
  // Another window became key (came to the front).
  virtual void windowDidResignKey(Window&) {}
};

// A panel that slides out of a window's edge; kept as a model (content view and sizes).
class Drawer : public Object {
 public:
  explicit Drawer(Size contentSize = {});
  std::string className() const override { return "Drawer"; }
  const std::shared_ptr<View>& contentView() const { return contentView_; }
  void setContentView(std::shared_ptr<View> view);
  Size contentSize() const { return contentSize_; }
  void setContentSize(Size size);
  Size maxContentSize() const { return maxContentSize_; }
  void setMaxContentSize(Size size) { maxContentSize_ = size; }
  Size minContentSize() const { return minContentSize_; }
  void setMinContentSize(Size size) { minContentSize_ = size; }
  bool isOpen() const { return open_; }
  void open() { changeMember("open", open_, true); }
  void close() { changeMember("open", open_, false); }

 private:
  std::shared_ptr<View> contentView_;
  Size contentSize_;
  Size maxContentSize_{1e6, 1e6};
  Size minContentSize_;
  bool open_ = false;
};

// Windows are made with std::make_shared: the application lists the shown ones by shared pointer.
class Window : public Object, public std::enable_shared_from_this<Window> {
 public:
  // The title bar of a titled window, added above the content.
  static constexpr double kTitleBarHeight = 22;

  explicit Window(Rect contentRect = {0, 0, 480, 360}, unsigned style = Titled | Closable);
  ~Window() override;
  std::string className() const override { return "Window"; }

  const std::shared_ptr<View>& contentView() const { return contentView_; }
  // The view takes the whole content area.
  void setContentView(std::shared_ptr<View> view);

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { changeMember("title", title_, std::move(title)); }
  const std::string& representedFilename() const { return representedFilename_; }
  void setRepresentedFilename(std::string path) { representedFilename_ = std::move(path); }
  // The mark of unsaved changes (observable "documentEdited"; the dump shows "edited").
  bool isDocumentEdited() const { return documentEdited_; }
  void setDocumentEdited(bool edited) { changeMember("documentEdited", documentEdited_, edited); }
  unsigned styleMask() const { return style_; }
  void setStyleMask(unsigned style);

  // The frame on the screen (title bar included) and the content area within it.
  Rect frame() const { return frame_; }
  void setFrame(const Rect& frame);
  void setFrameOrigin(Point origin) { setFrame({origin, frame_.size}); }
  Rect contentRect() const;
  void setContentSize(Size size);
  Rect frameRectForContentRect(const Rect& content) const;
  Size minSize() const { return minSize_; }  // of the content
  void setMinSize(Size size);
  Size maxSize() const { return maxSize_; }
  void setMaxSize(Size size);
  // Horizontally in the middle of the main screen's visible frame, a little above the middle.
  void center();

  int level() const { return level_; }
  void setLevel(int level) { changeMember("level", level_, level); }
  double alphaValue() const { return alpha_; }
  void setAlphaValue(double alpha);
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool opaque) { opaque_ = opaque; }
  Color backgroundColor() const { return background_; }
  void setBackgroundColor(Color color) { background_ = color; }
  bool hasShadow() const { return shadow_; }
  void setHasShadow(bool shadow) { shadow_ = shadow; }
  // Taken off the screen while the application is inactive, and back when it is active again.
  bool hidesOnDeactivate() const { return hidesOnDeactivate_; }
  void setHidesOnDeactivate(bool on) { hidesOnDeactivate_ = on; }
  // Taken off the screen while the application is hidden (a window that cannot hide stays).
  bool canHide() const { return canHide_; }
  void setCanHide(bool on) { canHide_ = on; }
  // Dragging anywhere on the window's background (not on a control) moves it.
  bool isMovableByWindowBackground() const { return movableByBackground_; }
  void setMovableByWindowBackground(bool on) { movableByBackground_ = on; }

  // Shown windows are listed by the application, in front-to-back order. A subclass may keep
  // state of its own as it is shown, hidden and closed.
  bool isVisible() const { return visible_; }
  virtual void orderFront();
  virtual void makeKeyAndOrderFront();
  virtual void orderOut();
  bool isKeyWindow() const;
  // Asks the delegate, then closes.
  void performClose();
  // Closes at once: ends editing, tells the delegate, leaves the screen.
  virtual void close();
  bool isClosed() const { return closed_; }

  WindowDelegate* delegate() const { return delegate_; }
  void setDelegate(WindowDelegate* delegate) { delegate_ = delegate; }

  View* firstResponder() const { return firstResponder_; }
  // False when the current responder refuses to resign or the view takes no focus.
  bool makeFirstResponder(View* view);
  // Ends the edit in progress: the field commits its text (or keeps it when it does not
  // validate, then false).
  bool endEditing();
  // Moves focus to the next (or previous) view that takes it, in key-view order.
  void selectNextKeyView(bool backwards = false);
  // Gives the focus to the first editable field among `root` and the views inside it, in
  // key-view order, else to the first view there that takes it (a window opens so); false when
  // none takes it.
  bool focusFirstFieldIn(View& root);
  // The same from a given view of the window (as if it had the focus).
  void selectKeyViewFollowingView(View* view);
  void selectKeyViewPrecedingView(View* view);
  // The enabled, visible button whose key equivalent is `key` ("\r" Return, "\x1b" Escape)
  // clicks itself; true when one did.
  bool performKeyEquivalent(std::string_view key);
  Button* buttonWithKeyEquivalent(std::string_view key) const;

  // Escape that no button takes as its key equivalent: a sheet ends (ModalResponseAbort), a window
  // that closes on Escape (an about box) closes, or ends its modal session; true when one did.
  bool cancelByEscape();
  // What Escape does first when no button takes it as its key equivalent (an alert answers as its
  // cancelling button); the action answers whether it did anything.
  void setEscapeAction(std::function<bool()> action) { escapeAction_ = std::move(action); }
  bool closesOnEscape() const { return closesOnEscape_; }
  void setClosesOnEscape(bool on) { closesOnEscape_ = on; }
  // Control+W: a window with a close button closes as that button closes it; true when it has one.
  bool performCloseKey();
  // A value of the caller's own carried with the window (a pointer or a number); the toolkit never
  // reads it.
  std::uintptr_t referenceConstant() const { return referenceConstant_; }
  void setReferenceConstant(std::uintptr_t value) { referenceConstant_ = value; }

  // Sheets: a window attached to this one; the application runs them (Application::beginSheet).
  Window* attachedSheet() const { return attachedSheet_.get(); }
  Window* sheetParent() const { return sheetParent_; }

  const std::vector<std::shared_ptr<Drawer>>& drawers() const { return drawers_; }
  void addDrawer(std::shared_ptr<Drawer> drawer) { drawers_.push_back(std::move(drawer)); }

  // The pointer moved to a point of the window: tracking rectangles hear enter, leave, move.
  void mouseMovedTo(Point inWindow);
  std::optional<Point> mouseLocation() const { return mouse_; }
  Cursor cursorAt(Point inWindow) const;
  // A press, drags and release at points of the window, sent to the view under the press (or
  // moving the window when it is movable by its background and no control is there).
  void mouseDown(Point inWindow, int clickCount = 1, unsigned modifierFlags = 0);
  void mouseDragged(Point inWindow);
  void mouseUp(Point inWindow);
  // The wheel turned over a point, in wheel steps (see ScrollEvent).
  void scrollWheel(Point inWindow, double deltaX, double deltaY);

  // A key: a button with it as key equivalent clicks itself, else the first responder hears it.
  void keyDown(const KeyEvent& event);
  void keyUp(const KeyEvent& event);

  // The content area drawn headless: background, then every visible view over its superview.
  Image render() const;

 private:
  friend class View;
  friend class Application;
  void viewWillLeave(View& view);
  void selectKeyViewFrom(View* from, bool backwards);
  void setSheet(std::shared_ptr<Window> sheet);
  void clearSheet();
  Size clampContentSize(Size size) const;

  std::shared_ptr<View> contentView_;
  std::string title_;
  std::string representedFilename_;
  bool documentEdited_ = false;
  unsigned style_;
  Rect frame_;
  Size minSize_;
  Size maxSize_{1e6, 1e6};
  int level_ = NormalLevel;
  double alpha_ = 1;
  bool opaque_ = true;
  Color background_{0.93, 0.93, 0.93, 1};
  bool shadow_ = true;
  bool movableByBackground_ = false;
  bool hidesOnDeactivate_ = false;
  bool canHide_ = true;
  bool closesOnEscape_ = false;
  std::function<bool()> escapeAction_;
  std::uintptr_t referenceConstant_ = 0;
  bool visible_ = false;
  bool closed_ = false;
  WindowDelegate* delegate_ = nullptr;
  View* firstResponder_ = nullptr;
  std::shared_ptr<Window> attachedSheet_;
  Window* sheetParent_ = nullptr;
  std::vector<std::shared_ptr<Drawer>> drawers_;
  std::optional<Point> mouse_;
  std::vector<std::pair<View*, int>> inside_;  // tracking rectangles the pointer is in
  View* mouseTarget_ = nullptr;
  std::optional<Point> dragStart_;  // of a background drag, with the frame origin it began at
  Point dragOrigin_;
};

}  // namespace orvel::ui
