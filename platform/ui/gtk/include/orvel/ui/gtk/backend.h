// The GTK 3 backend of the view toolkit: a toolkit window shown as a real GTK window whose
// views sit at the model's frames; user input reaches the model through the entry points the
// headless driver uses.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <vector>

#include "orvel/run_loop.h"
#include "orvel/ui/control_metrics.h"
#include "orvel/ui/image.h"
#include "orvel/ui/window.h"

#pragma GCC visibility push(default)

namespace orvel::ui::gtk {

// Joins GLib's default main context to `loop` through its outside poll source, so GTK events,
// the loop's timers and performs from other threads share one loop. Call gtk_init first.
void joinRunLoop(RunLoop& loop = RunLoop::main());

// Puts the backend's style in place (control sizes of the padding table, no caret blink) and
// replaces the padding table's rows with what GTK measures, so size-to-fit gives frames GTK's
// controls fill exactly. Call after gtk_init, before interface files are loaded.
void prepareToolkit();
// A control kind's padding and height as GTK shows it in the backend's style; empty for kinds
// the backend draws with the toolkit's own code.
std::optional<ControlMetrics> measureControlMetrics(ControlKind kind, ControlSize size);

// One toolkit window on the screen. Model changes are copied to the widgets by refresh(), which
// runs after every input the mirror forwards.
class WindowMirror {
 public:
  explicit WindowMirror(Window& window);
  ~WindowMirror();
  WindowMirror(const WindowMirror&) = delete;
  WindowMirror& operator=(const WindowMirror&) = delete;

  void show();
  void refresh();
  GtkWidget* gtkWindow() const { return window_; }
  // The widget standing for a view, null when the view has none.
  GtkWidget* widgetFor(const View& view) const;
  // The window's content as GTK draws it.
  Image snapshot() const;

  struct Mapping;

 private:
  void mirror(View& view);
  Window& model_;
  GtkWidget* window_;
  GtkWidget* fixed_;
  std::vector<std::unique_ptr<Mapping>> mappings_;
};

}  // namespace orvel::ui::gtk

#pragma GCC visibility pop
