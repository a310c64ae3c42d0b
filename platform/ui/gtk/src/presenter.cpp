#include "orvel/ui/gtk/presenter.h"

#include <algorithm>

#include "context_menu.h"
#include "file_chooser.h"

namespace orvel::ui::gtk {

namespace {

// GDK's rectangle (pixels, top left, y down) in the model's screen space (points, bottom left, y up).
Rect fromGdk(const GdkRectangle& r, int rootHeight) {
  const double scale = layoutScale();
  return {r.x / scale, (rootHeight - r.y - r.height) / scale, r.width / scale, r.height / scale};
}

// Whether `now` is `before` with its front window put (or put again) in front of the others: the
// change a window ordered front makes.
bool frontOrderedFront(const std::vector<std::weak_ptr<Window>>& before,
                       const std::vector<std::shared_ptr<Window>>& now) {
  if (now.empty()) return false;
  std::vector<std::shared_ptr<Window>> expected{now.front()};
  for (const auto& window : before)
    if (auto kept = window.lock(); kept != now.front()) expected.push_back(std::move(kept));
  return expected == now;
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

struct Presenter::Shown {
  std::shared_ptr<Window> window;
  std::unique_ptr<WindowMirror> mirror;
  std::unique_ptr<detail::FileChooser> chooser;
  GtkWidget* gtkWindow() const { return mirror ? mirror->gtkWindow() : chooser->dialog(); }
};

Presenter::Presenter(Application& app) : app_(app) {
  if (auto screens = gdkScreens(); !screens.empty()) app_.setScreens(std::move(screens));
  // At another scale the screens hold another number of points.
  if (GdkScreen* screen = gdk_screen_get_default())
    g_signal_connect(screen, "notify::resolution", G_CALLBACK(+[](GdkScreen*, GParamSpec*, gpointer self) {
                       if (auto screens = gdkScreens(); !screens.empty())
                         static_cast<Presenter*>(self)->app_.setScreens(std::move(screens));
                     }),
                     this);
  observation_ = app_.observe("windows", [this](const Change&) { windowsChanged(); });
  contextMenuObservation_ = app_.observe("contextMenu", [this](const Change&) { contextMenuChanged(); });
  activation_ = app_.observe("activationRequests", [this](const Change&) { presentKeyWindow(); });
  app_.setBeeper([] {
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_beep(display);
  });
  windowsChanged();
}

Presenter::~Presenter() {
  if (GdkScreen* screen = gdk_screen_get_default()) g_signal_handlers_disconnect_by_data(screen, this);
  observation_.reset();
  contextMenuObservation_.reset();
  contextMenu_.reset();
  activation_.reset();
  app_.setBeeper({});
  if (retireSource_) g_source_remove(retireSource_);
  if (activitySource_) g_source_remove(activitySource_);
  for (const auto& shown : mirrors_) g_signal_handlers_disconnect_by_data(shown.gtkWindow(), this);
  for (const auto& shown : retired_) g_signal_handlers_disconnect_by_data(shown.gtkWindow(), this);
  retired_.clear();
  mirrors_.clear();
}

const Presenter::Shown* Presenter::shownFor(const Window& window) const {
  for (const auto& shown : mirrors_)
    if (shown.window.get() == &window) return &shown;
  return nullptr;
}

WindowMirror* Presenter::mirrorFor(const Window& window) const {
  const Shown* shown = shownFor(window);
  return shown ? shown->mirror.get() : nullptr;
}

GtkWidget* Presenter::gtkWindowFor(const Window& window) const {
  const Shown* shown = shownFor(window);
  return shown ? shown->gtkWindow() : nullptr;
}

// A window of the application took the focus: the application is active. One lost it: once the
// focus has settled (it may be moving to another window of ours), the application is inactive
// when none of its windows has it.
void Presenter::onActiveChanged(GObject* window, GParamSpec*, gpointer data) {
  auto* self = static_cast<Presenter*>(data);
  if (gtk_window_is_active(GTK_WINDOW(window))) {
    self->app_.activate();
    return;
  }
  if (self->activitySource_) return;
  self->activitySource_ = g_idle_add(
      [](gpointer data) -> gboolean {
        auto* self = static_cast<Presenter*>(data);
        self->activitySource_ = 0;
        const bool anyActive = std::any_of(
            self->mirrors_.begin(), self->mirrors_.end(),
            [](const Shown& shown) { return gtk_window_is_active(GTK_WINDOW(shown.gtkWindow())); });
        if (!anyActive) self->app_.deactivate();
        return G_SOURCE_REMOVE;
      },
      self);
}

void Presenter::contextMenuChanged() {
  const auto* shown = app_.contextMenu();
  if (contextMenu_ && (!shown || shown->menu != contextMenu_->model())) contextMenu_->popDown();
  if (!shown || !shown->window) return;
  const WindowMirror* mirror = mirrorFor(*shown->window);
  if (!mirror) return;
  contextMenu_ = std::make_unique<detail::ContextMenuPopup>(app_, *shown, *mirror);
}

// Asked to take the focus from another application: the key window comes to the front with it
// (the window manager is asked through _NET_ACTIVE_WINDOW).
void Presenter::presentKeyWindow() {
  const Window* key = app_.keyWindow();
  if (const Shown* shown = key ? shownFor(*key) : nullptr)
    gtk_window_present_with_time(GTK_WINDOW(shown->gtkWindow()), GDK_CURRENT_TIME);
}

void Presenter::windowsChanged() {
  const auto& windows = app_.windows();
  for (auto it = mirrors_.begin(); it != mirrors_.end();) {
    if (std::find(windows.begin(), windows.end(), it->window) != windows.end()) {
      ++it;
      continue;
    }
    gtk_widget_hide(it->gtkWindow());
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
    if (shownFor(*window)) continue;
    const Window* parent = window->sheetParent();
    const bool modal = parent || app_.modalWindow() == window.get();
    if (!parent && modal && it != windows.rbegin()) parent = std::prev(it)->get();  // the window behind
    const Shown* behind = parent ? shownFor(*parent) : nullptr;
    GtkWindow* behindWindow = behind ? GTK_WINDOW(behind->gtkWindow()) : nullptr;
    if (Panel* panel = Panel::of(*window)) {
      mirrors_.push_back(
          {window, nullptr, std::make_unique<detail::FileChooser>(*panel, *window, behindWindow)});
      continue;
    }
    auto mirror = std::make_unique<WindowMirror>(*window);
    GtkWindow* shown = GTK_WINDOW(mirror->gtkWindow());
    if (behindWindow) {
      gtk_window_set_transient_for(shown, behindWindow);
      if (window->sheetParent()) gtk_window_set_position(shown, GTK_WIN_POS_CENTER_ON_PARENT);
    }
    if (modal) {
      gtk_window_set_modal(shown, TRUE);
      gtk_window_set_type_hint(shown, GDK_WINDOW_TYPE_HINT_DIALOG);
    }
    g_signal_connect(shown, "notify::is-active", G_CALLBACK(onActiveChanged), this);
    mirror->show();
    mirrors_.push_back({window, std::move(mirror), nullptr});
  }
  // The model's front window is in front on the screen too when it was ordered front, also again
  // while shown and in front (a program asked again for its window): it comes above the others.
  // A list that changed otherwise (a window behind it left, the one in front of it went) raises
  // nothing: that would lift the application above what the person works in meanwhile.
  const bool orderedFront = frontOrderedFront(order_, windows);
  order_.assign(windows.begin(), windows.end());
  if (!orderedFront) return;
  if (const Shown* front = shownFor(*windows.front()); front && front->mirror)
    if (GdkWindow* shown = gtk_widget_get_window(front->gtkWindow())) gdk_window_raise(shown);
}

}  // namespace orvel::ui::gtk
