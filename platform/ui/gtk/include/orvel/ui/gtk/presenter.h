// Every window of the application on the screen while the model shows it.
#pragma once

#include <memory>
#include <vector>

#include "orvel/ui/application.h"
#include "orvel/ui/gtk/backend.h"

#pragma GCC visibility push(default)

namespace orvel::ui::gtk {

namespace detail {
class ContextMenuPopup;
}  // namespace detail

// A mirror is made when a window shows and dropped when it hides or closes. A modal window (an
// alert) is a modal GTK window transient for the window behind it, a sheet one transient for its
// parent, centred on it. An open or save panel is the desktop's file chooser. The application's screens
// become GDK's monitors and their work areas. The application is active while one of its windows
// has the focus.
class Presenter {
 public:
  explicit Presenter(Application& app = Application::shared());
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // The mirror of a shown window, null for one not shown (or shown as a file chooser).
  WindowMirror* mirrorFor(const Window& window) const;
  // The GTK window showing a window: its mirror's, or the file chooser of an open or save panel.
  GtkWidget* gtkWindowFor(const Window& window) const;

 private:
  struct Shown;
  const Shown* shownFor(const Window& window) const;
  void windowsChanged();
  void contextMenuChanged();
  void presentKeyWindow();
  static void onActiveChanged(GObject* window, GParamSpec*, gpointer self);

  Application& app_;
  std::vector<Shown> mirrors_;
  // Hidden mirrors of windows that went away, dropped on a later pass: the input that closed a
  // window may still be running in its mirror.
  std::vector<Shown> retired_;
  guint retireSource_ = 0;
  guint activitySource_ = 0;
  // The model's windows as last seen, front to back, to tell a window ordered front from other
  // changes of the list.
  std::vector<std::weak_ptr<Window>> order_;
  Observation observation_;
  Observation contextMenuObservation_;
  // The context menu shown, or the last one: kept until the next, as its item may still be
  // performing when the model dismisses it.
  std::unique_ptr<detail::ContextMenuPopup> contextMenu_;
  Observation activation_;
};

// The application's screens as GDK sees them: frames and work areas, y up from the bottom of the
// screen, the primary monitor first.
std::vector<Screen> gdkScreens();

}  // namespace orvel::ui::gtk

#pragma GCC visibility pop
