/*
 * Builds a GtkMenu from the model's menu, pops it up at the model's point and tells the
 * application once it closes. The constructor does all of this in one go; afterwards the object
 * only waits for "deactivate" or a call to popDown.
 */
#include "context_menu.h"

#include "orvel/ui/window.h"

namespace orvel::ui::gtk::detail {

ContextMenuPopup::ContextMenuPopup(Application& app, const Application::ContextMenu& shown,
                                   const WindowMirror& mirror)
    : app_(app),
      model_(shown.menu),
      accelerators_(gtk_accel_group_new()),
      items_(empty_, accelerators_, [] {}),
      menu_(items_.makeMenu(*shown.menu, accelerators_)) {
  // Turns the new menu's floating reference into an owned one, which the destructor releases after
  // destroying the widget.
  g_object_ref_sink(menu_);
  items_.refresh();
  g_signal_connect(menu_, "deactivate", G_CALLBACK(onDeactivate), this);
  // The point in the coordinates of the view it was shown for (else the content), then in the
  // top-level GTK window's.
  const View* view = shown.view ? shown.view : shown.window->contentView().get();
  GtkWidget* widget = view ? mirror.widgetFor(*view) : nullptr;
  if (!widget) widget = mirror.gtkWindow();
  // Stays the window's top left corner when the view has no widget of its own.
  int x = 0, y = 0;
  if (view && widget != mirror.gtkWindow()) {
    const Point local = view->convertPointFromView(shown.location, nullptr);
    const Rect b = view->bounds();
    // GTK counts down from the top: with bounds from 0 to 100, a y of 30 is 70 down in an
    // unflipped view and 30 in a flipped one.
    const double down = view->isFlipped() ? local.y - b.y() : b.maxY() - local.y;
    const double scale = layoutScale();
    gtk_widget_translate_coordinates(widget, mirror.gtkWindow(), static_cast<int>((local.x - b.x()) * scale),
                                     static_cast<int>(down * scale), &x, &y);
  }
  const GdkRectangle at{x, y, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(menu_), gtk_widget_get_window(mirror.gtkWindow()), &at,
                         GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
}

ContextMenuPopup::~ContextMenuPopup() {
  // Comes first, so that closing the menu during destruction cannot call back into this object.
  g_signal_handlers_disconnect_by_data(menu_, this);
  gtk_widget_destroy(menu_);
  g_object_unref(menu_);
  g_object_unref(accelerators_);
}

void ContextMenuPopup::popDown() {
  if (gtk_widget_get_visible(menu_)) gtk_menu_popdown(GTK_MENU(menu_));
}

// The menu closed, with an item chosen or not: the model's menu is no longer shown.
void ContextMenuPopup::onDeactivate(GtkMenuShell*, gpointer data) {
  // Dismisses only its own menu: the application may already show another one, or none.
  auto* self = static_cast<ContextMenuPopup*>(data);
  if (const auto* shown = self->app_.contextMenu(); shown && shown->menu == self->model_)
    self->app_.dismissContextMenu();
}

}  // namespace orvel::ui::gtk::detail
