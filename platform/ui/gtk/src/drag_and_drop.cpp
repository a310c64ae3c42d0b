/*
 * Carries drags both ways between the model and GTK. Going out, pressed() copies the model's
 * session and starts a GTK drag, whose signals then fetch the picture, hand over the bytes and at
 * last end the model's drag. Coming in, update() keeps the widget's drop targets equal to the
 * view's registered types, and the bytes of a drop go to the view as a DraggingInfo. The signal
 * handlers are static and get the object as their user data.
 */
#include "drag_and_drop.h"

#include "orvel/ui/application.h"
#include "orvel/ui/image.h"

namespace orvel::ui::gtk::detail {

namespace {

// The caller owns the returned list and must unref it. Every target has the info number 0, so the
// handlers tell types apart by the atom's name.
GtkTargetList* targetsOf(const std::vector<std::string>& types) {
  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  for (const auto& type : types) gtk_target_list_add(targets, gdk_atom_intern(type.c_str(), FALSE), 0, 0);
  return targets;
}

}  // namespace

DragAndDrop::DragAndDrop(GtkWidget* widget, View& view, std::function<Point(double, double)> windowPoint,
                         std::function<void()> inputDone)
    : widget_(widget), view_(view), windowPoint_(std::move(windowPoint)), inputDone_(std::move(inputDone)) {
  g_signal_connect(widget_, "drag-begin", G_CALLBACK(onDragBegin), this);
  g_signal_connect(widget_, "drag-data-get", G_CALLBACK(onDragDataGet), this);
  g_signal_connect(widget_, "drag-end", G_CALLBACK(onDragEnd), this);
  g_signal_connect(widget_, "drag-data-received", G_CALLBACK(onDragDataReceived), this);
}

void DragAndDrop::pressed(GdkEvent* press, double x, double y) {
  const DraggingSession* session = Application::shared().draggingSession();
  if (!session || !session->source || !session->source->isDescendantOf(&view_)) return;
  // Copied before the GTK drag starts: drag-begin reads the picture during the call below, and
  // drag-data-get looks the bytes up later without going back to the session.
  carried_ = session->pasteboard;
  image_ = session->image;
  std::vector<std::string> types;
  for (const auto& [type, data] : carried_) types.push_back(type);
  GtkTargetList* targets = targetsOf(types);
  gtk_drag_begin_with_coordinates(widget_, targets, GDK_ACTION_COPY, 1, press, static_cast<int>(x),
                                  static_cast<int>(y));
  gtk_target_list_unref(targets);
}

void DragAndDrop::update() {
  // siteTypes_ starts empty, so a view that has registered no types leaves the widget as it is.
  if (view_.registeredDraggedTypes() == siteTypes_) return;
  siteTypes_ = view_.registeredDraggedTypes();
  if (siteTypes_.empty()) {
    gtk_drag_dest_unset(widget_);
    return;
  }
  // With the default behaviours GTK answers the motion, asks for the data on a drop and finishes
  // the drag itself, so drag-data-received is the one signal handled on this side.
  gtk_drag_dest_set(widget_, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
  GtkTargetList* targets = targetsOf(siteTypes_);
  gtk_drag_dest_set_target_list(widget_, targets);
  gtk_target_list_unref(targets);
}

void DragAndDrop::onDragBegin(GtkWidget*, GdkDragContext* context, gpointer data) {
  auto* self = static_cast<DragAndDrop*>(data);
  if (self->image_) gtk_drag_set_icon_surface(context, self->image_->surface());
}

void DragAndDrop::onDragDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint, guint,
                                gpointer data) {
  auto* self = static_cast<DragAndDrop*>(data);
  gchar* type = gdk_atom_name(gtk_selection_data_get_target(selection));
  // The target's name is the pasteboard key that pressed() made it from.
  const auto found = self->carried_.find(std::string_view(type));
  g_free(type);
  if (found == self->carried_.end()) return;
  gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                         reinterpret_cast<const guchar*>(found->second.data()),
                         static_cast<gint>(found->second.size()));
}

// The drag from here ended, taken or not: the model's drag ends with it.
void DragAndDrop::onDragEnd(GtkWidget*, GdkDragContext*, gpointer data) {
  auto* self = static_cast<DragAndDrop*>(data);
  self->carried_.clear();
  self->image_.reset();
  Application::shared().endDragging();
}

void DragAndDrop::onDragDataReceived(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData* selection,
                                     guint, guint, gpointer data) {
  auto* self = static_cast<DragAndDrop*>(data);
  const gint length = gtk_selection_data_get_length(selection);
  // A negative length means the transfer failed. Zero goes on, as a drop of an empty string.
  if (length < 0) return;
  gchar* type = gdk_atom_name(gtk_selection_data_get_target(selection));
  DraggingInfo info;
  info.pasteboard[type] = std::string(reinterpret_cast<const char*>(gtk_selection_data_get_data(selection)),
                                      static_cast<size_t>(length));
  g_free(type);
  info.locationInWindow = self->windowPoint_(x, y);
  Application& app = Application::shared();
  // A drag from one of our views names it; one from another program has no source here.
  if (const DraggingSession* session = app.draggingSession()) info.source = session->source;
  app.endDragging();
  View& target = self->view_;
  app.dispatch([&] { target.performDragOperation(info); });
  self->inputDone_();
}

}  // namespace orvel::ui::gtk::detail
