/*
 * Subclasses GtkFixed and answers both of GTK's size queries with a stored width and height, so
 * the children have no say in the size. newContentArea stores the first size, and
 * resizeContentArea replaces it and asks for a new layout.
 */
#include "content_area.h"

namespace orvel::ui::gtk::detail {

namespace {

struct ContentArea {
  // Must stay the first member: GObject and the casts here treat a ContentArea pointer as a
  // GtkFixed pointer.
  GtkFixed parent;
  int width;
  int height;
};

struct ContentAreaClass {
  GtkFixedClass parent;
};

G_DEFINE_TYPE(ContentArea, content_area, GTK_TYPE_FIXED)

void preferredWidth(GtkWidget* widget, gint* minimum, gint* natural) {
  *minimum = *natural = reinterpret_cast<ContentArea*>(widget)->width;
}

void preferredHeight(GtkWidget* widget, gint* minimum, gint* natural) {
  *minimum = *natural = reinterpret_cast<ContentArea*>(widget)->height;
}

void content_area_class_init(ContentAreaClass* type) {
  GTK_WIDGET_CLASS(type)->get_preferred_width = preferredWidth;
  GTK_WIDGET_CLASS(type)->get_preferred_height = preferredHeight;
}

void content_area_init(ContentArea*) {}

}  // namespace

GtkWidget* newContentArea(int width, int height) {
  auto* area = static_cast<ContentArea*>(g_object_new(content_area_get_type(), nullptr));
  area->width = width;
  area->height = height;
  return GTK_WIDGET(area);
}

void resizeContentArea(GtkWidget* widget, int width, int height) {
  auto* area = reinterpret_cast<ContentArea*>(widget);
  // An unchanged size costs no new layout.
  if (area->width == width && area->height == height) return;
  area->width = width;
  area->height = height;
  gtk_widget_queue_resize(widget);
}

}  // namespace orvel::ui::gtk::detail
