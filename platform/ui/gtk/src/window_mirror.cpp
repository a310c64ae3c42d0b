#include <algorithm>
#include <cmath>

#include "binding.h"
#include "content_area.h"
#include "menu_bar.h"
#include "orvel/ui/application.h"
#include "orvel/ui/gtk/backend.h"
#include "style.h"

namespace orvel::ui::gtk {

struct WindowMirror::Entry {
  std::unique_ptr<detail::Binding> binding;
  GdkRectangle placed{-1, -1, -1, -1};
};

namespace {

// The view's frame in GTK's window coordinates: top left, y down.
GdkRectangle placeOf(const View& view, double windowHeight) {
  const Rect r = view.convertRectToView(view.bounds(), nullptr);
  return {static_cast<int>(std::lround(r.x())), static_cast<int>(std::lround(windowHeight - r.maxY())),
          static_cast<int>(std::lround(r.width())), static_cast<int>(std::lround(r.height()))};
}

}  // namespace

WindowMirror::WindowMirror(Window& window)
    : model_(window),
      window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)),
      fixed_(detail::newContentArea(static_cast<int>(std::ceil(window.contentRect().width())),
                                    static_cast<int>(std::ceil(window.contentRect().height())))) {
  g_object_ref_sink(window_);
  detail::applyStyle();
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window_), column);
  if (const auto& menu = Application::shared().mainMenu()) {
    GtkAccelGroup* accelerators = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(window_), accelerators);
    menuBar_ = std::make_unique<detail::MenuBar>(*menu, accelerators, [this] { refresh(); });
    g_object_unref(accelerators);
    gtk_box_pack_start(GTK_BOX(column), menuBar_->widget(), FALSE, FALSE, 0);
    gtk_widget_show_all(menuBar_->widget());
  }
  gtk_box_pack_start(GTK_BOX(column), fixed_, FALSE, FALSE, 0);
  gtk_widget_show(column);
  gtk_widget_show(fixed_);
  for (const auto& key : model_.keys())
    observations_.push_back(model_.observe(key, [this](const Change&) { scheduleRefresh(); }));
  refresh();
}

WindowMirror::~WindowMirror() {
  if (refreshSource_) g_source_remove(refreshSource_);
  observations_.clear();
  gtk_widget_destroy(window_);
  entries_.clear();
  g_object_unref(window_);
}

void WindowMirror::mirror(const std::shared_ptr<View>& view, std::vector<Entry>& old,
                          std::vector<Entry>& next) {
  auto found =
      std::find_if(old.begin(), old.end(), [&](const Entry& e) { return &e.binding->view() == view.get(); });
  if (found != old.end()) {
    next.push_back(std::move(*found));
    old.erase(found);
  } else {
    next.push_back(Entry{detail::makeBinding(*this, view)});
    GtkWidget* widget = next.back().binding->widget();
    gtk_widget_show_all(widget);
    gtk_fixed_put(GTK_FIXED(fixed_), widget, 0, 0);
  }
  if (next.back().binding->showsSubviews()) return;
  for (const auto& subview : view->subviews()) mirror(subview, old, next);
}

void WindowMirror::refresh() {
  if (const char* shown = gtk_window_get_title(GTK_WINDOW(window_)); !shown || model_.title() != shown)
    gtk_window_set_title(GTK_WINDOW(window_), model_.title().c_str());
  // Views that came since are given widgets; those that left lose theirs.
  std::vector<Entry> old = std::move(entries_);
  std::vector<Entry> next;
  if (model_.contentView()) mirror(model_.contentView(), old, next);
  for (auto& gone : old) gtk_widget_destroy(gone.binding->widget());
  old.clear();
  entries_ = std::move(next);
  const double height = model_.contentRect().height();
  for (auto& entry : entries_) {
    const GdkRectangle at = placeOf(entry.binding->view(), height);
    if (!gdk_rectangle_equal(&at, &entry.placed)) {
      gtk_widget_set_size_request(entry.binding->widget(), at.width, at.height);
      gtk_fixed_move(GTK_FIXED(fixed_), entry.binding->widget(), at.x, at.y);
      entry.placed = at;
    }
    entry.binding->refresh();
  }
  if (menuBar_) menuBar_->refresh();
}

void WindowMirror::scheduleRefresh() {
  if (refreshSource_) return;
  // Before GTK's own layout and drawing, which run at lower priorities.
  refreshSource_ = g_idle_add_full(
      G_PRIORITY_HIGH_IDLE,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<WindowMirror*>(data);
        self->refreshSource_ = 0;
        self->refresh();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void WindowMirror::show() {
  refresh();
  gtk_widget_show(window_);
}

GtkWidget* WindowMirror::widgetFor(const View& view) const {
  for (const auto& entry : entries_)
    if (&entry.binding->view() == &view) return entry.binding->widget();
  return nullptr;
}

GtkWidget* WindowMirror::menuBar() const { return menuBar_ ? menuBar_->widget() : nullptr; }

Image WindowMirror::snapshot() const {
  // A model change may have left a size to allocate; GTK draws only what is laid out.
  gtk_container_check_resize(GTK_CONTAINER(window_));
  const int width = gtk_widget_get_allocated_width(fixed_), height = gtk_widget_get_allocated_height(fixed_);
  Image image(width, height);
  cairo_t* cr = cairo_create(image.surface());
  gtk_render_background(gtk_widget_get_style_context(window_), cr, 0, 0, width, height);
  gtk_widget_draw(fixed_, cr);
  cairo_destroy(cr);
  cairo_surface_flush(image.surface());
  return image;
}

}  // namespace orvel::ui::gtk
