#include "binding.h"
#include "orvel/ui/canvas.h"
#include "orvel/ui/window.h"

namespace orvel::ui::gtk::detail {

namespace {

// A view that draws itself: a GtkDrawingArea handing its cairo_t to the view's draw; the pointer
// goes to the window as the driver's press, drag and release.
class CustomBinding : public Binding {
 public:
  CustomBinding(WindowMirror& mirror, const std::shared_ptr<View>& view)
      : Binding(mirror, view, gtk_drawing_area_new()) {
    g_signal_connect(widget(), "draw", G_CALLBACK(onDraw), this);
    gtk_widget_add_events(widget(), GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                        GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK);
    g_signal_connect(widget(), "button-press-event", G_CALLBACK(onPointer), this);
    g_signal_connect(widget(), "button-release-event", G_CALLBACK(onPointer), this);
    g_signal_connect(widget(), "motion-notify-event", G_CALLBACK(onPointer), this);
    g_signal_connect(widget(), "leave-notify-event", G_CALLBACK(onLeave), this);
  }
  // Subviews lie above the view, each with a widget of its own, unless the view draws them.
  bool showsSubviews() const override { return view().drawsSubviews(); }

 private:
  void update() override { gtk_widget_queue_draw(widget()); }

  // Button 1 goes to the window as the driver's press, drag and release; the pointer's moves go to
  // the window's tracking rectangles, and the cursor is the one the window names for the point.
  static gboolean onPointer(GtkWidget* widget, GdkEvent* event, gpointer data) {
    auto* self = static_cast<CustomBinding*>(data);
    View& view = self->view();
    Window* window = view.window();
    gdouble x = 0, y = 0;
    guint button = 0;
    GdkModifierType state{};
    if (!window || event->type == GDK_2BUTTON_PRESS || event->type == GDK_3BUTTON_PRESS ||
        !gdk_event_get_coords(event, &x, &y) || (gdk_event_get_button(event, &button) && button != 1))
      return FALSE;
    const Rect r = view.convertRectToView(view.bounds(), nullptr);
    const Point at{r.x() + x, r.maxY() - y};  // GTK's widget space has y down
    if (event->type == GDK_BUTTON_PRESS) {
      window->mouseDown(at);
    } else if (event->type == GDK_BUTTON_RELEASE) {
      window->mouseUp(at);
    } else if (gdk_event_get_state(event, &state) && (state & GDK_BUTTON1_MASK)) {
      window->mouseDragged(at);
    } else {
      window->mouseMovedTo(at);
      self->showCursor(widget, window->cursorAt(at));
      self->mirror_.scheduleRefresh();  // what the pointer's arrival changed shows once per pass
      return TRUE;
    }
    self->inputDone();
    return TRUE;
  }

  // The pointer left the view: it is over none of its tracking rectangles any more (another
  // self-drawn view it enters takes it from there).
  static gboolean onLeave(GtkWidget*, GdkEventCrossing* event, gpointer data) {
    auto* self = static_cast<CustomBinding*>(data);
    Window* window = self->view().window();
    if (!window || event->mode != GDK_CROSSING_NORMAL) return FALSE;
    window->mouseMovedTo({-1e6, -1e6});
    self->mirror_.scheduleRefresh();
    return FALSE;
  }

  void showCursor(GtkWidget* widget, Cursor cursor) {
    if (cursor == cursor_ || !gtk_widget_get_window(widget)) return;
    cursor_ = cursor;
    static constexpr const char* kNames[] = {"default",  "text",      "pointer",  "grab",
                                             "grabbing", "ew-resize", "ns-resize"};
    GdkCursor* shown =
        gdk_cursor_new_from_name(gtk_widget_get_display(widget), kNames[static_cast<int>(cursor)]);
    gdk_window_set_cursor(gtk_widget_get_window(widget), shown);
    if (shown) g_object_unref(shown);
  }

  static gboolean onDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    View& view = static_cast<CustomBinding*>(data)->view();
    if (!view.isFlipped()) {
      // Cairo's widget space has y down; an unflipped view draws with y up.
      cairo_translate(cr, 0, view.frame().height());
      cairo_scale(cr, 1, -1);
    }
    Canvas canvas(cr, view.isFlipped());
    const Rect b = view.bounds();
    canvas.translate(-b.x(), -b.y());
    view.draw(canvas, b);
    if (view.drawsSubviews()) view.drawSubviews(canvas);
    return FALSE;
  }

  Cursor cursor_ = Cursor::Arrow;
};

}  // namespace

std::unique_ptr<Binding> makeCustomBinding(WindowMirror& mirror, const std::shared_ptr<View>& view) {
  return std::make_unique<CustomBinding>(mirror, view);
}

}  // namespace orvel::ui::gtk::detail
