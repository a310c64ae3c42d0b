#include "orvel/ui/gtk/presenter.h"

#include <algorithm>

namespace orvel::ui::gtk {

namespace {

// GDK's rectangle (top left, y down) in the model's screen space (bottom left, y up).
Rect fromGdk(const GdkRectangle& r, int rootHeight) {
  return {static_cast<double>(r.x), static_cast<double>(rootHeight - r.y - r.height),
          static_cast<double>(r.width), static_cast<double>(r.height)};
}

}  // namespace

std::vector<Screen> gdkScreens() {
  GdkDisplay* display = gdk_display_get_default();
  const int rootHeight = gdk_window_get_height(gdk_get_default_root_window());
  std::vector<Screen> screens;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle frame, work;
    gdk_monitor_get_geometry(monitor, &frame);
    gdk_monitor_get_workarea(monitor, &work);
    const Screen screen{fromGdk(frame, rootHeight), fromGdk(work, rootHeight)};
    if (monitor == primary)
      screens.insert(screens.begin(), screen);
    else
      screens.push_back(screen);
  }
  return screens;
}

Presenter::Presenter(Application& app) : app_(app) {
  if (auto screens = gdkScreens(); !screens.empty()) app_.setScreens(std::move(screens));
  observation_ = app_.observe("windows", [this](const Change&) { windowsChanged(); });
  windowsChanged();
}

Presenter::~Presenter() {
  observation_.reset();
  if (retireSource_) g_source_remove(retireSource_);
  retired_.clear();
  mirrors_.clear();
}

WindowMirror* Presenter::mirrorFor(const Window& window) const {
  for (const auto& [shown, mirror] : mirrors_)
    if (shown.get() == &window) return mirror.get();
  return nullptr;
}

void Presenter::windowsChanged() {
  const auto& windows = app_.windows();
  for (auto it = mirrors_.begin(); it != mirrors_.end();) {
    if (std::find(windows.begin(), windows.end(), it->first) != windows.end()) {
      ++it;
      continue;
    }
    gtk_widget_hide(it->second->gtkWindow());
    retired_.push_back(std::move(*it));
    it = mirrors_.erase(it);
  }
  if (!retired_.empty() && !retireSource_)
    retireSource_ = g_idle_add(
        [](gpointer data) -> gboolean {
          auto* self = static_cast<Presenter*>(data);
          self->retireSource_ = 0;
          self->retired_.clear();
          return G_SOURCE_REMOVE;
        },
        this);
  // Back to front, so a window's parent is on the screen before it.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    const auto& window = *it;
    if (mirrorFor(*window)) continue;
    auto mirror = std::make_unique<WindowMirror>(*window);
    GtkWindow* shown = GTK_WINDOW(mirror->gtkWindow());
    const Window* parent = window->sheetParent();
    const bool modal = parent || app_.modalWindow() == window.get();
    if (!parent && modal && it != windows.rbegin()) parent = std::prev(it)->get();  // the window behind
    if (WindowMirror* behind = parent ? mirrorFor(*parent) : nullptr) {
      gtk_window_set_transient_for(shown, GTK_WINDOW(behind->gtkWindow()));
      if (window->sheetParent()) gtk_window_set_position(shown, GTK_WIN_POS_CENTER_ON_PARENT);
    }
    if (modal) {
      gtk_window_set_modal(shown, TRUE);
      gtk_window_set_type_hint(shown, GDK_WINDOW_TYPE_HINT_DIALOG);
    }
    mirror->show();
    mirrors_.emplace_back(window, std::move(mirror));
  }
}

}  // namespace orvel::ui::gtk
