#include <cmath>

#include "accessible_view.h"
#include "binding.h"
#include "drag_and_drop.h"
#include "orvel/ui/canvas.h"
#include "orvel/ui/control.h"
#include "orvel/ui/window.h"

namespace orvel::ui::gtk::detail {

namespace {

// A view that draws itself: a GtkDrawingArea handing its cairo_t to the view's draw; the pointer
// goes to the window as the driver's press, drag and release.
class CustomBinding : public Binding {
 public:
  CustomBinding(WindowMirror& mirror, const std::shared_ptr<View>& view)
      : Binding(mirror, view, newAccessibleView(*view, [this] {
                  clickModel(this->view());
                  inputDone();
                })) {
    g_signal_connect(widget(), "draw", G_CALLBACK(onDraw), this);
    gtk_widget_add_events(widget(), GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                        GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK |
                                        GDK_SMOOTH_SCROLL_MASK);
    g_signal_connect(widget(), "scroll-event", G_CALLBACK(onScroll), this);
    g_signal_connect(widget(), "button-press-event", G_CALLBACK(onPointer), this);
    g_signal_connect(widget(), "button-release-event", G_CALLBACK(onPointer), this);
    g_signal_connect(widget(), "motion-notify-event", G_CALLBACK(onPointer), this);
    g_signal_connect(widget(), "leave-notify-event", G_CALLBACK(onLeave), this);
    gtk_widget_set_has_tooltip(widget(), TRUE);
    g_signal_connect(widget(), "query-tooltip", G_CALLBACK(onQueryTooltip), this);
    // The focus ring comes and goes with GTK's focus.
    for (const char* signal : {"focus-in-event", "focus-out-event"})
      g_signal_connect(widget(), signal, G_CALLBACK(+[](GtkWidget* focused, GdkEvent*, gpointer) -> gboolean {
                         gtk_widget_queue_draw(focused);
                         return FALSE;
                       }),
                       nullptr);
  }
  // Subviews lie above the view, each with a widget of its own, unless the view draws them.
  bool showsSubviews() const override { return view().drawsSubviews(); }

 private:
  void update() override {
    dragAndDrop_.update();
    announceAccessibleChanges(widget());
    gtk_widget_queue_draw(widget());
  }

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
    const Point at = self->windowPoint(x, y);
    if (event->type == GDK_BUTTON_PRESS) {
      gdk_event_get_state(event, &state);
      unsigned modifiers = 0;
      if (state & GDK_SHIFT_MASK) modifiers |= ShiftKeyMask;
      if (state & GDK_CONTROL_MASK) modifiers |= ControlKeyMask;
      window->mouseDown(at, self->clickCountOf(widget, gdk_event_get_time(event), x, y), modifiers);
      self->dragAndDrop_.pressed(event, x, y);
      // The model's focus moved here, or to a view drawn as part of this one: GTK's leaves the
      // field it was in.
      if (const View* focused = window->firstResponder(); focused && focused->isDescendantOf(&view)) {
        gtk_widget_set_can_focus(widget, TRUE);
        gtk_widget_grab_focus(widget);
      }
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

  // The wheel (or a touchpad's swipe) over the view, in wheel steps, to the view under the pointer.
  static gboolean onScroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
    auto* self = static_cast<CustomBinding*>(data);
    Window* window = self->view().window();
    if (!window) return FALSE;
    double dx = 0, dy = 0;
    switch (event->direction) {
      case GDK_SCROLL_UP:
        dy = -1;
        break;
      case GDK_SCROLL_DOWN:
        dy = 1;
        break;
      case GDK_SCROLL_LEFT:
        dx = -1;
        break;
      case GDK_SCROLL_RIGHT:
        dx = 1;
        break;
      case GDK_SCROLL_SMOOTH:
        gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), &dx, &dy);
        break;
    }
    window->scrollWheel(self->windowPoint(event->x, event->y), dx, dy);
    self->inputDone();
    return TRUE;
  }

  // A point of the widget (pixels, y down) in the model's window coordinates (points).
  Point windowPoint(double x, double y) const {
    const Rect r = view().convertRectToView(view().bounds(), nullptr);
    const double scale = layoutScale();
    return {r.x() + x / scale, r.maxY() - y / scale};
  }

  // A press soon after another at nearly the same place continues its count (GTK's own double-click
  // time and distance), so a double click reaches the model as a press with a count of 2.
  int clickCountOf(GtkWidget* widget, guint32 time, double x, double y) {
    gint doubleTime = 400, doubleDistance = 5;
    g_object_get(gtk_widget_get_settings(widget), "gtk-double-click-time", &doubleTime,
                 "gtk-double-click-distance", &doubleDistance, nullptr);
    const bool continues = clicks_ > 0 && time - lastPress_ <= static_cast<guint32>(doubleTime) &&
                           std::abs(x - lastX_) <= doubleDistance && std::abs(y - lastY_) <= doubleDistance;
    clicks_ = continues ? clicks_ + 1 : 1;
    lastPress_ = time;
    lastX_ = x;
    lastY_ = y;
    return clicks_;
  }

  // The view's tool tip for the point (a table's cut-off cell shows its whole text).
  static gboolean onQueryTooltip(GtkWidget*, gint x, gint y, gboolean keyboard, GtkTooltip* tooltip,
                                 gpointer data) {
    auto* self = static_cast<CustomBinding*>(data);
    if (keyboard) return FALSE;
    // A view drawn as part of this one (a table in a scroll view) has its own tool tips.
    View& view = self->view();
    const Point at = self->windowPoint(x, y);
    View* shown =
        view.superview() ? view.hitTest(view.superview()->convertPointFromView(at, nullptr)) : &view;
    if (!shown || !shown->isDescendantOf(&view)) shown = &view;
    const std::string text = shown->toolTipAt(shown->convertPointFromView(at, nullptr));
    if (text.empty()) return FALSE;
    gtk_tooltip_set_text(tooltip, text.c_str());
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

  static gboolean onDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    View& view = static_cast<CustomBinding*>(data)->view();
    cairo_save(cr);
    // The view draws in points, at the layout's scale.
    const double scale = layoutScale();
    cairo_scale(cr, scale, scale);
    if (!view.isFlipped()) {
      // Cairo's widget space has y down; an unflipped view draws with y up.
      cairo_translate(cr, 0, view.frame().height());
      cairo_scale(cr, 1, -1);
    }
    {
      Canvas canvas(cr, view.isFlipped());
      const Rect b = view.bounds();
      canvas.translate(-b.x(), -b.y());
      view.draw(canvas, b);
      if (view.drawsSubviews()) view.drawSubviews(canvas);
    }
    cairo_restore(cr);
    static_cast<CustomBinding*>(data)->drawFocusRing(widget, cr);
    return FALSE;
  }

  // GTK's own controls draw their focus; a control that draws itself (a program's skinned button, a
  // table, also one drawn in its scroll view) gets a ring around its widget while it has the
  // keyboard, as GTK shows focus: a table without a selected row shows it by nothing else.
  void drawFocusRing(GtkWidget* widget, cairo_t* cr) const {
    const Window* window = view().window();
    const View* focused = window ? window->firstResponder() : nullptr;
    if (!focused || !dynamic_cast<const Control*>(focused) || !gtk_widget_has_visible_focus(widget)) return;
    // The focused view is this one or drawn as part of it: it has no widget of its own, nor has any
    // view between.
    const View* shownBy = focused;
    while (shownBy && shownBy != &view() && !mirror_.widgetFor(*shownBy)) shownBy = shownBy->superview();
    if (shownBy != &view()) return;
    const double width = gtk_widget_get_allocated_width(widget),
                 height = gtk_widget_get_allocated_height(widget);
    if (width < 6 || height < 6) return;
    GdkRGBA colour{0.21, 0.52, 0.89, 1};  // the theme's selection blue where it names none
    gtk_style_context_lookup_color(gtk_widget_get_style_context(widget), "theme_selected_bg_color", &colour);
    cairo_save(cr);
    cairo_new_path(cr);
    const double scale = layoutScale();
    const double inset = scale, radius = 3 * scale;
    const double left = inset, top = inset, right = width - inset, bottom = height - inset;
    cairo_arc(cr, right - radius, top + radius, radius, -G_PI / 2, 0);
    cairo_arc(cr, right - radius, bottom - radius, radius, 0, G_PI / 2);
    cairo_arc(cr, left + radius, bottom - radius, radius, G_PI / 2, G_PI);
    cairo_arc(cr, left + radius, top + radius, radius, G_PI, 3 * G_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, 1);
    cairo_set_line_width(cr, 2 * scale);
    cairo_stroke(cr);
    cairo_restore(cr);
  }

  Cursor cursor_ = Cursor::Arrow;
  DragAndDrop dragAndDrop_{widget(), view(), [this](double x, double y) { return windowPoint(x, y); },
                           [this] { inputDone(); }};
  int clicks_ = 0;
  guint32 lastPress_ = 0;
  double lastX_ = 0, lastY_ = 0;
};

}  // namespace

std::unique_ptr<Binding> makeCustomBinding(WindowMirror& mirror, const std::shared_ptr<View>& view) {
  return std::make_unique<CustomBinding>(mirror, view);
}

}  // namespace orvel::ui::gtk::detail
