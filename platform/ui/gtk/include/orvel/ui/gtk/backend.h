// The GTK 3 backend of the view toolkit: a toolkit window shown as a real GTK window whose
// views sit at the model's frames; user input reaches the model through the entry points the
// headless driver uses.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "orvel/run_loop.h"
#include "orvel/ui/control_metrics.h"
#include "orvel/ui/image.h"
#include "orvel/ui/object.h"
#include "orvel/ui/window.h"

#pragma GCC visibility push(default)

namespace orvel::ui::gtk {

namespace detail {
class Binding;
class MenuBar;
}  // namespace detail

// Joins GLib's default main context to `loop` through its outside poll source, so GTK events,
// the loop's timers and performs from other threads share one loop. Call gtk_init first.
void joinRunLoop(RunLoop& loop = RunLoop::main());

// Puts the backend's style in place (control sizes of the padding table, no caret blink) and
// replaces the padding table's rows with what GTK measures, each when first looked up, so size-to-fit
// gives frames GTK's controls fill exactly; cut, copy and paste use the desktop's clipboard from then on.
// Call after gtk_init, before interface files are loaded.
void prepareToolkit();
// A control kind's padding and height as GTK shows it in the backend's style; empty for kinds
// the backend draws with the toolkit's own code.
std::optional<ControlMetrics> measureControlMetrics(ControlKind kind, ControlSize size);

// How many of GTK's pixels a point of the toolkit's layouts is: the desktop's font resolution
// (Xft/DPI, GDK_DPI_SCALE) over the 96 dpi texts are measured at, so that frames, positions and
// self-drawn views grow with the texts. GDK_SCALE comes on top, through GDK's own device pixels.
double layoutScale();
// A rectangle of a window's content in points (y up, the content `height` points high) in GTK's
// pixels of that content (top left, y down). Its size is rounded on its own, so a control keeps the
// size GTK measured for it wherever it lies.
GdkRectangle contentPixels(const Rect& rect, double height);

// One toolkit window on the screen, with the application's main menu as its menu bar. Changes of
// the model's observable properties reach the widgets before GTK next draws; refresh() copies the
// rest (views added or removed, items of lists) at once.
class WindowMirror {
 public:
  explicit WindowMirror(Window& window);
  ~WindowMirror();
  WindowMirror(const WindowMirror&) = delete;
  WindowMirror& operator=(const WindowMirror&) = delete;

  void show();
  void refresh();
  // Runs refresh() once soon, before GTK lays out and draws again.
  void scheduleRefresh();
  GtkWidget* gtkWindow() const { return window_; }
  // The widget standing for a view, null when the view has none.
  GtkWidget* widgetFor(const View& view) const;
  // The menu bar, null when the application has no main menu.
  GtkWidget* menuBar() const;
  // The window's content as GTK draws it (the menu bar left out).
  Image snapshot() const;

 private:
  struct Entry;
  void mirror(const std::shared_ptr<View>& view, std::vector<Entry>& old, std::vector<Entry>& next);
  // Title, size, place, level and opacity as the model says.
  void refreshWindow();
  // The content's greatest size on the screen: the monitor's work area less the window manager's
  // frame and the menu bar.
  void fitToWorkArea();
  void keepInWorkArea(int& x, int& y) const;
  // GTK's allocations brought to the model's frames now rather than at GTK's next frame.
  void layOut() const;
  // Every view placed again, after the layout's scale changed.
  void rescale();
  static gboolean onKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean onKeyRelease(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean onConfigure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
  static gboolean onDelete(GtkWidget* widget, GdkEvent* event, gpointer self);
  // The model's focused view draws itself (no field, no GTK control), or is a button or a matrix
  // whose keys (Space, the arrows) the model answers, so it takes the keys.
  bool selfDrawnResponder() const;
  // GTK's focus goes where the model's went (a page opening with its first field, Tab).
  void showModelFocus();
  // Sends the key down to the model and keeps it for its release.
  void typeKey(const GdkEventKey* event);

  Window& model_;
  GtkWidget* window_;
  GtkWidget* scroller_;  // holds the content, scrolling it where it is larger than the work area
  GtkWidget* fixed_;
  std::vector<Entry> entries_;
  // Bindings of views that left, kept until the next refresh: the input that removed a view may
  // still be running in its binding.
  std::vector<Entry> retired_;
  std::unique_ptr<detail::MenuBar> menuBar_;
  std::vector<Observation> observations_;
  guint refreshSource_ = 0;
  std::optional<Point> placedOrigin_;     // the model's frame origin last given to GTK
  std::map<guint16, KeyEvent> keysDown_;  // by hardware key code, sent to the model's keyDown
  const View* focusShown_ = nullptr;      // the model's focus GTK's last followed
};

}  // namespace orvel::ui::gtk

#pragma GCC visibility pop
