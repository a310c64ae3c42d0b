// Drags between the model and GTK for a view that draws itself: a drag the model began in a press
// on the view becomes GTK's, and a view registered for dragged types is a GTK drop site.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "orvel/ui/dragging.h"
#include "orvel/ui/view.h"

namespace orvel::ui::gtk::detail {

class DragAndDrop {
 public:
  // `windowPoint` turns a point of the widget into the model's window coordinates; `inputDone`
  // runs after a drop reached the model.
  DragAndDrop(GtkWidget* widget, View& view, std::function<Point(double, double)> windowPoint,
              std::function<void()> inputDone);
  DragAndDrop(const DragAndDrop&) = delete;
  DragAndDrop& operator=(const DragAndDrop&) = delete;

  // After a press went to the model: a drag it began from this view (or one drawn in it) is
  // handed to GTK.
  void pressed(GdkEvent* press, double x, double y);
  // Makes the widget a drop site for the view's registered types (or none).
  void update();

 private:
  static void onDragBegin(GtkWidget*, GdkDragContext* context, gpointer data);
  static void onDragDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint, guint,
                            gpointer data);
  static void onDragEnd(GtkWidget*, GdkDragContext*, gpointer data);
  static void onDragDataReceived(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData* selection,
                                 guint, guint, gpointer data);

  GtkWidget* widget_;
  View& view_;
  std::function<Point(double, double)> windowPoint_;
  std::function<void()> inputDone_;
  std::vector<std::string> siteTypes_;
  // What the GTK drag from here offers, and its picture.
  DraggingPasteboard carried_;
  std::shared_ptr<Image> image_;
};

}  // namespace orvel::ui::gtk::detail
