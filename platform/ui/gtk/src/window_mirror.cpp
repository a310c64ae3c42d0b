#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "binding.h"
#include "content_area.h"
#include "menu_bar.h"
#include "orvel/ui/application.h"
#include "orvel/ui/button.h"
#include "orvel/ui/gtk/backend.h"
#include "orvel/ui/matrix.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/text_field.h"
#include "style.h"

namespace orvel::ui::gtk {

struct WindowMirror::Entry {
  std::unique_ptr<detail::Binding> binding;
  GdkRectangle placed{-1, -1, -1, -1};
};

namespace {

void paintColour(cairo_t* cr, Color colour) {
  cairo_save(cr);
  cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, colour.alpha);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_restore(cr);
}

// The view's frame in pixels of the window's content: top left, y down.
GdkRectangle placeOf(const View& view, double contentHeight) {
  return contentPixels(view.convertRectToView(view.bounds(), nullptr), contentHeight);
}

// The content's size in pixels.
int contentPixelsOf(double points) { return static_cast<int>(std::ceil(points * layoutScale())); }

// The work area of the monitor the window is on (else the primary one's), in GDK's pixels.
std::optional<GdkRectangle> workAreaOf(GtkWidget* window) {
  GdkDisplay* display = gtk_widget_get_display(window);
  GdkWindow* shown = gtk_widget_get_window(window);
  GdkMonitor* monitor = shown ? gdk_display_get_monitor_at_window(display, shown) : nullptr;
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::nullopt;
  GdkRectangle work;
  gdk_monitor_get_workarea(monitor, &work);
  return work;
}

// The model's background colour rather than the theme's, painted as Cairo paints it headless, so
// views that leave parts unpainted look as in the headless rendering. A window that is not opaque
// gets an RGBA visual, and its colour's alpha lets the desktop show through.
void paintBackground(GtkWindow* window, Color background, bool opaque) {
  if (!opaque) {
    GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window)));
    if (visual) gtk_widget_set_visual(GTK_WIDGET(window), visual);  // else it stays opaque
  }
  gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  auto* colour = new Color(background);
  g_signal_connect_data(
      window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer data) -> gboolean {
        paintColour(cr, *static_cast<const Color*>(data));
        return FALSE;
      }),
      colour, [](gpointer data, GClosure*) { delete static_cast<Color*>(data); }, GConnectFlags(0));
}

// The window's opacity as the compositor reads it (_NET_WM_WINDOW_OPACITY). GTK itself leaves a
// toplevel's opacity unset while no compositor runs, which would lose the steps set before one starts.
void applyOpacity(GtkWidget* window, double alpha) {
  auto* wanted = static_cast<double*>(g_object_get_data(G_OBJECT(window), "orvel-alpha"));
  if (!wanted) {
    wanted = new double(1);
    g_object_set_data_full(G_OBJECT(window), "orvel-alpha", wanted,
                           [](gpointer p) { delete static_cast<double*>(p); });
    g_signal_connect(window, "realize", G_CALLBACK(+[](GtkWidget* realized, gpointer) {
                       const auto* a =
                           static_cast<double*>(g_object_get_data(G_OBJECT(realized), "orvel-alpha"));
                       gdk_window_set_opacity(gtk_widget_get_window(realized), *a);
                     }),
                     nullptr);
  }
  if (*wanted == alpha) return;
  *wanted = alpha;
  if (gtk_widget_get_realized(window)) gdk_window_set_opacity(gtk_widget_get_window(window), alpha);
}

// A key as the model knows it: the code of the keys programs tell apart by code, the text it types
// and its modifiers.
KeyEvent keyEventOf(const GdkEventKey* event) {
  int code = 0;
  if (event->keyval == GDK_KEY_Return) code = kKeyCodeReturn;
  if (event->keyval == GDK_KEY_KP_Enter) code = kKeyCodeKeypadEnter;
  if (event->keyval == GDK_KEY_Escape) code = kKeyCodeEscape;
  static constexpr std::pair<guint, int> kByCode[] = {{GDK_KEY_Home, kKeyCodeHome},
                                                      {GDK_KEY_KP_Home, kKeyCodeHome},
                                                      {GDK_KEY_End, kKeyCodeEnd},
                                                      {GDK_KEY_KP_End, kKeyCodeEnd},
                                                      {GDK_KEY_Page_Up, kKeyCodePageUp},
                                                      {GDK_KEY_KP_Page_Up, kKeyCodePageUp},
                                                      {GDK_KEY_Page_Down, kKeyCodePageDown},
                                                      {GDK_KEY_KP_Page_Down, kKeyCodePageDown},
                                                      {GDK_KEY_Up, kKeyCodeUpArrow},
                                                      {GDK_KEY_KP_Up, kKeyCodeUpArrow},
                                                      {GDK_KEY_Down, kKeyCodeDownArrow},
                                                      {GDK_KEY_KP_Down, kKeyCodeDownArrow},
                                                      {GDK_KEY_Left, kKeyCodeLeftArrow},
                                                      {GDK_KEY_KP_Left, kKeyCodeLeftArrow},
                                                      {GDK_KEY_Right, kKeyCodeRightArrow},
                                                      {GDK_KEY_KP_Right, kKeyCodeRightArrow},
                                                      {GDK_KEY_Delete, kKeyCodeDeleteForward},
                                                      {GDK_KEY_KP_Delete, kKeyCodeDeleteForward}};
  for (const auto& [keyval, keyCode] : kByCode)
    if (event->keyval == keyval) code = keyCode;
  std::string characters;
  if (const gunichar c = gdk_keyval_to_unicode(event->keyval); c != 0) {
    char utf8[6];
    characters.assign(utf8, static_cast<std::size_t>(g_unichar_to_utf8(c, utf8)));
  }
  unsigned modifiers = 0;
  if (event->state & GDK_SHIFT_MASK) modifiers |= ShiftKeyMask;
  if (event->state & GDK_CONTROL_MASK) modifiers |= ControlKeyMask;
  if (event->state & GDK_MOD1_MASK) modifiers |= AlternateKeyMask;
  if (event->state & GDK_SUPER_MASK) modifiers |= CommandKeyMask;
  return {code, characters, modifiers};
}

// A click on a button, pop-up or check box leaves GTK's focus where it was, as the model leaves
// its own (a field keeps its edit); only fields take the focus from the mouse.
void leaveFocusOnClick(GtkWidget* widget) {
  if (GTK_IS_ENTRY(widget)) return;
  gtk_widget_set_focus_on_click(widget, FALSE);
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(
        GTK_CONTAINER(widget), [](GtkWidget* child, gpointer) { leaveFocusOnClick(child); }, nullptr);
}

}  // namespace

WindowMirror::WindowMirror(Window& window)
    : model_(window),
      window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)),
      scroller_(gtk_scrolled_window_new(nullptr, nullptr)),
      fixed_(detail::newContentArea(contentPixelsOf(window.contentRect().width()),
                                    contentPixelsOf(window.contentRect().height()))) {
  g_object_ref_sink(window_);
  detail::applyStyle();
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window_), column);
  // The menu bar belongs to the application's ordinary windows, not to borderless or floating
  // ones (a ticker, an about box), nor to panels above them, sheets or modal windows (whose menu
  // could quit the application in the middle of their session).
  const auto& menu = Application::shared().mainMenu();
  const bool ordinary = (model_.styleMask() & Titled) && model_.level() == NormalLevel &&
                        !model_.sheetParent() && Application::shared().modalWindow() != &model_;
  if (menu && ordinary) {
    GtkAccelGroup* accelerators = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(window_), accelerators);
    menuBar_ = std::make_unique<detail::MenuBar>(*menu, accelerators, [this] { refresh(); });
    g_object_unref(accelerators);
    gtk_box_pack_start(GTK_BOX(column), menuBar_->widget(), FALSE, FALSE, 0);
    gtk_widget_show_all(menuBar_->widget());
  }
  // The content shows whole while it fits the work area; a larger one (large text on a small screen)
  // scrolls, and the focused control is scrolled into view, so every control stays in reach.
  GtkScrolledWindow* scroller = GTK_SCROLLED_WINDOW(scroller_);
  gtk_scrolled_window_set_policy(scroller, GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  // Not a stop of Tab's, nor a control a screen reader offers: the focus scrolls it.
  gtk_widget_set_can_focus(scroller_, FALSE);
  gtk_scrolled_window_set_propagate_natural_width(scroller, TRUE);
  gtk_scrolled_window_set_propagate_natural_height(scroller, TRUE);
  gtk_container_add(GTK_CONTAINER(scroller_), fixed_);
  gtk_viewport_set_shadow_type(GTK_VIEWPORT(gtk_bin_get_child(GTK_BIN(scroller_))), GTK_SHADOW_NONE);
  gtk_container_set_focus_hadjustment(GTK_CONTAINER(fixed_), gtk_scrolled_window_get_hadjustment(scroller));
  gtk_container_set_focus_vadjustment(GTK_CONTAINER(fixed_), gtk_scrolled_window_get_vadjustment(scroller));
  gtk_box_pack_start(GTK_BOX(column), scroller_, FALSE, FALSE, 0);
  if (!(model_.styleMask() & Titled)) gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
  paintBackground(GTK_WINDOW(window_), model_.backgroundColor(), model_.isOpaque());
  g_signal_connect(window_, "key-press-event", G_CALLBACK(onKeyPress), this);
  g_signal_connect(window_, "key-release-event", G_CALLBACK(onKeyRelease), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(onConfigure), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(onDelete), this);
  // The focus shows from the opening, not only once a key was pressed: Space presses the focused
  // button, and a person must see which it is before the first key. GTK sets it anew at each map.
  g_signal_connect_after(window_, "map", G_CALLBACK(+[](GtkWidget* mapped, gpointer) {
                           gtk_window_set_focus_visible(GTK_WINDOW(mapped), TRUE);
                         }),
                         nullptr);
  // A titled window without a close button shows none (a borderless one has no title bar at all).
  if ((model_.styleMask() & Titled) && !(model_.styleMask() & Closable))
    gtk_window_set_deletable(GTK_WINDOW(window_), FALSE);
  // The desktop's new font resolution: every frame and place again at the new scale.
  g_signal_connect(gtk_widget_get_screen(window_), "notify::resolution",
                   G_CALLBACK(+[](GdkScreen*, GParamSpec*, gpointer self) {
                     static_cast<WindowMirror*>(self)->rescale();
                   }),
                   this);
  gtk_widget_show_all(column);
  for (const auto& key : model_.keys())
    observations_.push_back(model_.observe(key, [this](const Change&) { scheduleRefresh(); }));
  refresh();
}

WindowMirror::~WindowMirror() {
  g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(window_), this);
  if (refreshSource_) g_source_remove(refreshSource_);
  observations_.clear();
  gtk_widget_destroy(window_);
  entries_.clear();
  retired_.clear();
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
    leaveFocusOnClick(widget);
    gtk_fixed_put(GTK_FIXED(fixed_), widget, 0, 0);
  }
  if (next.back().binding->showsSubviews()) return;
  for (const auto& subview : view->subviews()) mirror(subview, old, next);
}

void WindowMirror::refreshWindow() {
  GtkWindow* window = GTK_WINDOW(window_);
  // A window without a title (an alert without a message) shows the application's name rather
  // than the window manager's "Unnamed Window".
  const std::string title = model_.title().empty() ? Application::shared().applicationName() : model_.title();
  if (const char* shown = gtk_window_get_title(window); !shown || title != shown)
    gtk_window_set_title(window, title.c_str());
  const Rect content = model_.contentRect();
  detail::resizeContentArea(fixed_, contentPixelsOf(content.width()), contentPixelsOf(content.height()));
  fitToWorkArea();
  // The model's screen has y up from the bottom of the screen, in points; X counts pixels from the
  // top. Moved only when the model moved, so a window manager's placement stands otherwise.
  const Rect frame = model_.frame();
  if (placedOrigin_ != frame.origin) {
    const double scale = layoutScale();
    const int rootHeight = gdk_window_get_height(gdk_screen_get_root_window(gtk_widget_get_screen(window_)));
    int x = static_cast<int>(std::lround(frame.x() * scale));
    int y = static_cast<int>(std::lround(rootHeight - frame.maxY() * scale));
    keepInWorkArea(x, y);
    gtk_window_move(window, x, y);
    placedOrigin_ = frame.origin;
  }
  const bool above = model_.level() > NormalLevel;
  if (above != static_cast<bool>(g_object_get_data(G_OBJECT(window_), "orvel-above"))) {
    gtk_window_set_keep_above(window, above);
    g_object_set_data(G_OBJECT(window_), "orvel-above", GINT_TO_POINTER(above));
  }
  applyOpacity(window_, model_.alphaValue());
}

void WindowMirror::refresh() {
  refreshWindow();
  // Views that came since are given widgets; those that left lose theirs.
  retired_.clear();
  std::vector<Entry> old = std::move(entries_);
  std::vector<Entry> next;
  if (model_.contentView()) mirror(model_.contentView(), old, next);
  for (auto& gone : old) gtk_widget_destroy(gone.binding->widget());
  retired_ = std::move(old);
  entries_ = std::move(next);
  const double height = model_.contentRect().height();
  bool placed = false;
  for (auto& entry : entries_) {
    const GdkRectangle at = placeOf(entry.binding->view(), height);
    if (!gdk_rectangle_equal(&at, &entry.placed)) {
      gtk_widget_set_size_request(entry.binding->widget(), at.width, at.height);
      gtk_fixed_move(GTK_FIXED(fixed_), entry.binding->widget(), at.x, at.y);
      entry.placed = at;
      placed = true;
    }
    entry.binding->refresh();
  }
  if (menuBar_) menuBar_->refresh();
  // GTK finds the widget under a click by its allocation, which it would give only at its next
  // frame, after the input already waiting: a click that follows Next at once (the program still
  // busy with the new page) would reach what lies there unallocated, the page's container, and
  // the keys after it would be lost. The focus, too, is scrolled into view by its allocation.
  if (placed && gtk_widget_get_mapped(window_)) layOut();
  showModelFocus();
}

// Return and Escape go to the window's key equivalents first, as the driver's pressReturn and
// pressEscape; Tab moves the model's focus, and GTK's follows it. A view that draws itself hears
// the keys typed while it has the model's focus (after the key equivalents, as the window hands
// them on); keys with Control, Alt or Super stay GTK's, for the menu's accelerators.
gboolean WindowMirror::onKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<WindowMirror*>(data);
  Window& model = self->model_;
  if (event->is_modifier) return FALSE;  // Shift alone types nothing
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  const bool typed = (modifiers & ~GDK_SHIFT_MASK) == 0;
  bool handled = false;
  switch (event->keyval) {
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
      if (!typed) break;
      model.selectNextKeyView(event->keyval == GDK_KEY_ISO_Left_Tab || (modifiers & GDK_SHIFT_MASK));
      handled = true;
      break;
    case GDK_KEY_w:
    case GDK_KEY_W:
      // Control+W closes a window with a close button, unless the menu bar has the key.
      if (modifiers != GDK_CONTROL_MASK) break;
      handled = gtk_window_activate_key(GTK_WINDOW(self->window_), event) || model.performCloseKey();
      break;
    case GDK_KEY_Escape:
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
      if (modifiers != 0) break;
      // A field's own Return reaches the key equivalents through its "activate".
      if (self->selfDrawnResponder()) {
        self->typeKey(event);
        handled = true;
      } else if (event->keyval == GDK_KEY_Escape) {
        handled = model.cancelByEscape();
      } else {
        handled = model.performKeyEquivalent("\r");
      }
      break;
    default:
      if (typed && self->selfDrawnResponder()) {
        self->typeKey(event);
        handled = true;
      }
      break;
  }
  if (handled) self->refresh();
  return handled;
}

void WindowMirror::typeKey(const GdkEventKey* event) {
  const KeyEvent key = keyEventOf(event);
  keysDown_[event->hardware_keycode] = key;
  model_.keyDown(key);
}

// A key is let go as it was pressed: its release may come with other modifiers, or after the
// focus moved.
gboolean WindowMirror::onKeyRelease(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<WindowMirror*>(data);
  const auto pressed = self->keysDown_.find(event->hardware_keycode);
  if (pressed == self->keysDown_.end()) return FALSE;
  const KeyEvent key = pressed->second;
  self->keysDown_.erase(pressed);
  self->model_.keyUp(key);
  self->refresh();
  return TRUE;
}

bool WindowMirror::selfDrawnResponder() const {
  View* focused = model_.firstResponder();
  if (!focused || dynamic_cast<TextField*>(focused)) return false;
  // A pop-up's keys open its GTK menu; a button's Space and a matrix's arrows are the model's.
  if (dynamic_cast<PopUpButton*>(focused)) return false;
  if (dynamic_cast<Button*>(focused) || dynamic_cast<Matrix*>(focused)) return true;
  GtkWidget* widget = widgetFor(*focused);
  return !widget || GTK_IS_DRAWING_AREA(widget);
}

void WindowMirror::showModelFocus() {
  const View* focused = model_.firstResponder();
  if (focused == focusShown_) return;
  focusShown_ = focused;
  if (!focused) return;
  // A view drawn as part of another (a table in a scroll view) is focused through that one.
  GtkWidget* widget = nullptr;
  for (const View* view = focused; view && !widget; view = view->superview()) widget = widgetFor(*view);
  if (!widget || gtk_window_get_focus(GTK_WINDOW(window_)) == widget) return;
  if (GTK_IS_DRAWING_AREA(widget)) gtk_widget_set_can_focus(widget, TRUE);
  if (gtk_widget_get_can_focus(widget))
    gtk_widget_grab_focus(widget);
  else if (GTK_IS_CONTAINER(widget))
    gtk_widget_child_focus(widget, GTK_DIR_TAB_FORWARD);  // a matrix's cells
  // A widget not yet sensitive (the model enables it after focusing it) is tried again.
  GtkWidget* now = gtk_window_get_focus(GTK_WINDOW(window_));
  if (!now || (now != widget && !gtk_widget_is_ancestor(now, widget))) focusShown_ = nullptr;
}

// A window manager's move (or a person's resize of a resizable window) is the model's too, and is
// then not undone by the next refresh.
// The window manager's close (its button, Alt+F4) is the model's to decide: a closable window
// closes as its close button would close it; one that is not stays. GTK never destroys it itself.
gboolean WindowMirror::onDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<WindowMirror*>(data);
  if (self->model_.styleMask() & Closable) self->model_.performClose();
  return TRUE;
}

gboolean WindowMirror::onConfigure(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
  auto* self = static_cast<WindowMirror*>(data);
  if (!gtk_widget_get_mapped(widget)) return FALSE;
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
  const int rootHeight = gdk_window_get_height(gdk_screen_get_root_window(gtk_widget_get_screen(widget)));
  const Rect frame = self->model_.frame();
  const double scale = layoutScale();
  const Point origin{x / scale, (rootHeight - y) / scale - frame.height()};
  if (std::abs(origin.x - frame.x()) * scale >= 1 || std::abs(origin.y - frame.y()) * scale >= 1) {
    self->placedOrigin_ = origin;
    self->model_.setFrameOrigin(origin);
  }
  // The window manager's frame is known once it is on the screen: the room left for the content.
  self->fitToWorkArea();
  return FALSE;
}

void WindowMirror::fitToWorkArea() {
  const auto work = workAreaOf(window_);
  if (!work) return;
  int decorationWidth = 0, decorationHeight = 0;
  if (GdkWindow* shown = gtk_widget_get_window(window_); shown && gtk_widget_get_mapped(window_)) {
    GdkRectangle outer;
    gdk_window_get_frame_extents(shown, &outer);
    decorationWidth = std::max(0, outer.width - gdk_window_get_width(shown));
    decorationHeight = std::max(0, outer.height - gdk_window_get_height(shown));
  }
  int menuHeight = 0;
  if (menuBar_) gtk_widget_get_preferred_height(menuBar_->widget(), nullptr, &menuHeight);
  GtkScrolledWindow* scroller = GTK_SCROLLED_WINDOW(scroller_);
  const int width = std::max(1, work->width - decorationWidth);
  const int height = std::max(1, work->height - decorationHeight - menuHeight);
  if (gtk_scrolled_window_get_max_content_width(scroller) != width)
    gtk_scrolled_window_set_max_content_width(scroller, width);
  if (gtk_scrolled_window_get_max_content_height(scroller) != height)
    gtk_scrolled_window_set_max_content_height(scroller, height);
}

// The window's frame lies in the work area where it fits (its title bar first): a window the model
// places partly off the screen at this scale would otherwise keep controls out of reach.
void WindowMirror::keepInWorkArea(int& x, int& y) const {
  const auto work = workAreaOf(window_);
  if (!work) return;
  GtkRequisition natural;
  gtk_widget_get_preferred_size(window_, nullptr, &natural);
  int width = natural.width, height = natural.height;
  if (GdkWindow* shown = gtk_widget_get_window(window_); shown && gtk_widget_get_mapped(window_)) {
    GdkRectangle outer;
    gdk_window_get_frame_extents(shown, &outer);
    width = std::max(width, outer.width);
    height = std::max(height, outer.height);
  }
  x = std::max(work->x, std::min(x, work->x + work->width - width));
  y = std::max(work->y, std::min(y, work->y + work->height - height));
}

void WindowMirror::rescale() {
  // GTK keeps a shown widget's style (its paddings, its texts' size) from before the change: the
  // views get new widgets, made at the new scale.
  for (auto& entry : entries_) {
    gtk_widget_destroy(entry.binding->widget());
    retired_.push_back(std::move(entry));
  }
  entries_.clear();
  focusShown_ = nullptr;
  placedOrigin_.reset();
  refresh();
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

void WindowMirror::layOut() const {
  gtk_container_check_resize(GTK_CONTAINER(window_));
  // A bar whose fraction changed asks only for a new allocation, which the window's resize check
  // leaves, so the page area is allocated again in its place.
  GtkAllocation allocation;
  gtk_widget_get_allocation(fixed_, &allocation);
  gtk_widget_size_allocate(fixed_, &allocation);
}

Image WindowMirror::snapshot() const {
  // A model change may have left a size to allocate; GTK draws only what is laid out.
  layOut();
  const int width = gtk_widget_get_allocated_width(fixed_), height = gtk_widget_get_allocated_height(fixed_);
  Image image(width, height);
  cairo_t* cr = cairo_create(image.surface());
  paintColour(cr, model_.backgroundColor());
  gtk_widget_draw(fixed_, cr);
  cairo_destroy(cr);
  cairo_surface_flush(image.surface());
  return image;
}

}  // namespace orvel::ui::gtk
