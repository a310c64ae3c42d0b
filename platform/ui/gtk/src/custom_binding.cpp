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
    gtk_widget_add_events(widget(),
                          GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK);
    g_signal_connect(widget(), "button-press-event", G_CALLBACK(onPointer), this);
    g_signal_connect(widget(), "button-release-event", G_CALLBACK(onPointer), this);
    g_signal_connect(widget(), "motion-notify-event", G_CALLBACK(onPointer), this);
  }
  // Subviews lie above the view, each with a widget of its own.
  bool showsSubviews() const override { return false; }

 private:
  void update() override { gtk_widget_queue_draw(widget()); }

  static gboolean onPointer(GtkWidget*, GdkEvent* event, gpointer data) {
    auto* self = static_cast<CustomBinding*>(data);
    View& view = self->view();
    Window* window = view.window();
    gdouble x = 0, y = 0;
    if (!window || event->type == GDK_2BUTTON_PRESS || event->type == GDK_3BUTTON_PRESS ||
        !gdk_event_get_coords(event, &x, &y))
      return FALSE;
    const Rect r = view.convertRectToView(view.bounds(), nullptr);
    const Point at{r.x() + x, r.maxY() - y};  // GTK's widget space has y down
    if (event->type == GDK_BUTTON_PRESS)
      window->mouseDown(at);
    else if (event->type == GDK_BUTTON_RELEASE)
      window->mouseUp(at);
    else
      window->mouseDragged(at);
    self->inputDone();
    return TRUE;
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
    return FALSE;
  }
};

}  // namespace

std::unique_ptr<Binding> makeCustomBinding(WindowMirror& mirror, const std::shared_ptr<View>& view) {
  return std::make_unique<CustomBinding>(mirror, view);
}

}  // namespace orvel::ui::gtk::detail
