#include "orvel/ui/gtk/backend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "orvel/ui/button.h"
#include "orvel/ui/canvas.h"
#include "orvel/ui/text_field.h"
#include "style.h"

namespace orvel::ui::gtk {

namespace {

// GLib's context prepared, polled by the run loop, then checked and dispatched, once a pass.
struct GlibJoin {
  GMainContext* context = g_main_context_default();
  std::vector<GPollFD> fds;
  gint priority = 0;
};

}  // namespace

void joinRunLoop(RunLoop& loop) {
  auto join = std::make_shared<GlibJoin>();
  g_main_context_acquire(join->context);
  auto source = std::make_shared<RunLoop::OutsidePollSource>();
  source->prepare = [join](std::vector<pollfd>& fds, Duration& wait) {
    g_main_context_prepare(join->context, &join->priority);
    gint timeout = -1;
    join->fds.resize(8);
    for (;;) {
      const gint n = g_main_context_query(join->context, join->priority, &timeout, join->fds.data(),
                                          static_cast<gint>(join->fds.size()));
      const bool fits = static_cast<std::size_t>(n) <= join->fds.size();
      join->fds.resize(static_cast<std::size_t>(n));
      if (fits) break;
    }
    for (const auto& fd : join->fds) fds.push_back(pollfd{fd.fd, static_cast<short>(fd.events), 0});
    if (timeout >= 0) wait = std::min(wait, Duration(std::chrono::milliseconds(timeout)));
  };
  source->dispatch = [join](std::span<const pollfd> fds) {
    for (std::size_t i = 0; i < join->fds.size() && i < fds.size(); ++i)
      join->fds[i].revents = static_cast<gushort>(fds[i].revents);
    if (!g_main_context_check(join->context, join->priority, join->fds.data(),
                              static_cast<gint>(join->fds.size())))
      return false;
    g_main_context_dispatch(join->context);
    return true;
  };
  loop.setOutsidePollSource(std::move(source));
}

enum class Kind { Custom, PushButton, CheckBox, Label, Entry };

struct WindowMirror::Mapping {
  WindowMirror* mirror;
  View* view;
  Kind kind;
  GtkWidget* widget;
  bool updating = false;  // set while refresh() writes to the widget, so its signals are ours
};

namespace {

// The middle of a view in its window's coordinates, where the driver clicks too.
Point centreInWindow(const View& view) {
  const Rect r = view.convertRectToView(view.bounds(), nullptr);
  return {r.x() + r.width() / 2, r.y() + r.height() / 2};
}

// A text longer than its frame is cut with an ellipsis rather than widening the control over its
// neighbours; the frame stays the model's. Centred, not aligned on the baseline, a check box's
// text of a taller script (Japanese) keeps the height the model gives it.
void fitLabelOf(GtkWidget* button) {
  if (auto* label = gtk_bin_get_child(GTK_BIN(button)); label && GTK_IS_LABEL(label)) {
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_widget_set_valign(label, GTK_ALIGN_CENTER);
  }
}

// GTK makes a new label child on every gtk_button_set_label, so only a changed title is set.
void setButtonLabel(GtkWidget* button, const std::string& title) {
  const char* shown = gtk_button_get_label(GTK_BUTTON(button));
  if (shown && title == shown) return;
  gtk_button_set_label(GTK_BUTTON(button), title.c_str());
  fitLabelOf(button);
}

float xAlignment(TextAlignment alignment) {
  return alignment == TextAlignment::Center ? 0.5f : alignment == TextAlignment::Right ? 1.0f : 0.0f;
}

void clickModel(View& view) {
  Window* window = view.window();
  if (!window) return;
  const Point at = centreInWindow(view);
  window->mouseDown(at);
  window->mouseUp(at);
}

// The field must be the one being edited before keystrokes reach it, as a click makes it.
TextField& focusModelField(View& view) {
  auto& field = static_cast<TextField&>(view);
  if (view.window() && (view.window()->firstResponder() != &field || !field.isEditing())) clickModel(view);
  return field;
}

void onClicked(GtkWidget*, gpointer data) {
  auto* m = static_cast<WindowMirror::Mapping*>(data);
  if (m->updating) return;
  clickModel(*m->view);
  m->mirror->refresh();
}

void onInsertText(GtkEditable* editable, gchar* text, gint length, gint*, gpointer data) {
  auto* m = static_cast<WindowMirror::Mapping*>(data);
  if (m->updating) return;
  g_signal_stop_emission_by_name(editable, "insert-text");
  focusModelField(*m->view).insertText(
      std::string(text, length < 0 ? std::strlen(text) : std::size_t(length)));
  m->mirror->refresh();
}

void onDeleteText(GtkEditable* editable, gint start, gint end, gpointer data) {
  auto* m = static_cast<WindowMirror::Mapping*>(data);
  if (m->updating) return;
  g_signal_stop_emission_by_name(editable, "delete-text");
  auto& field = focusModelField(*m->view);
  const gint length = gtk_entry_get_text_length(GTK_ENTRY(editable));
  for (gint i = start; i < std::min(end < 0 ? length : end, length); ++i) field.deleteBackward();
  m->mirror->refresh();
}

// Return: the window's default button first, else the field ends its edit (as the driver does).
void onActivate(GtkEntry*, gpointer data) {
  auto* m = static_cast<WindowMirror::Mapping*>(data);
  Window* window = m->view->window();
  if (!window) return;
  if (!window->performKeyEquivalent("\r")) {
    if (auto* field = dynamic_cast<TextField*>(window->firstResponder()))
      field->endEditing(TextMovement::Return);
  }
  m->mirror->refresh();
}

// The pointer over a self-drawn view goes to the window as the driver's press, drag and release.
gboolean onPointer(GtkWidget*, GdkEvent* event, gpointer data) {
  auto* m = static_cast<WindowMirror::Mapping*>(data);
  Window* window = m->view->window();
  gdouble x = 0, y = 0;
  if (!window || event->type == GDK_2BUTTON_PRESS || event->type == GDK_3BUTTON_PRESS ||
      !gdk_event_get_coords(event, &x, &y))
    return FALSE;
  const Rect r = m->view->convertRectToView(m->view->bounds(), nullptr);
  const Point at{r.x() + x, r.maxY() - y};  // GTK's widget space has y down
  if (event->type == GDK_BUTTON_PRESS)
    window->mouseDown(at);
  else if (event->type == GDK_BUTTON_RELEASE)
    window->mouseUp(at);
  else
    window->mouseDragged(at);
  m->mirror->refresh();
  return TRUE;
}

gboolean onDraw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* m = static_cast<WindowMirror::Mapping*>(data);
  View& view = *m->view;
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

}  // namespace

WindowMirror::WindowMirror(Window& window)
    : model_(window), window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)), fixed_(gtk_fixed_new()) {
  g_object_ref_sink(window_);
  detail::applyStyle();
  const Rect content = model_.contentRect();
  gtk_window_set_title(GTK_WINDOW(window_), model_.title().c_str());
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  gtk_widget_set_size_request(fixed_, static_cast<int>(std::ceil(content.width())),
                              static_cast<int>(std::ceil(content.height())));
  gtk_container_add(GTK_CONTAINER(window_), fixed_);
  if (model_.contentView()) mirror(*model_.contentView());
  refresh();
}

WindowMirror::~WindowMirror() {
  gtk_widget_destroy(window_);
  g_object_unref(window_);
}

void WindowMirror::mirror(View& view) {
  Kind kind = Kind::Custom;
  GtkWidget* widget = nullptr;
  // Subclasses (pop-ups, combo boxes) and the other button kinds draw themselves for now.
  auto* button = typeid(view) == typeid(Button) ? static_cast<Button*>(&view) : nullptr;
  auto* field = typeid(view) == typeid(TextField) ? static_cast<TextField*>(&view) : nullptr;
  if (button && button->buttonType() == ButtonType::CheckBox) {
    kind = Kind::CheckBox;
    widget = gtk_check_button_new_with_label(button->title().c_str());
    fitLabelOf(widget);
    detail::styleAs(widget, nullptr, button->controlSize());
  } else if (button && button->buttonType() == ButtonType::MomentaryPush) {
    kind = Kind::PushButton;
    widget = gtk_button_new_with_label(button->title().c_str());
    fitLabelOf(widget);
    detail::styleAs(widget, nullptr, button->controlSize());
  } else if (field) {
    if (field->isEditable() || field->isBezeled()) {
      kind = Kind::Entry;
      widget = gtk_entry_new();
      // GTK's default minimum of 150 px would widen a narrower field.
      gtk_entry_set_width_chars(GTK_ENTRY(widget), 0);
      gtk_entry_set_visibility(GTK_ENTRY(widget), !field->isSecure());
      gtk_entry_set_invisible_char(GTK_ENTRY(widget), 0x2022);  // the bullet the model shows
      gtk_entry_set_alignment(GTK_ENTRY(widget), xAlignment(field->alignment()));
      gtk_entry_set_placeholder_text(GTK_ENTRY(widget), field->placeholder().c_str());
      detail::styleAs(widget, nullptr, field->controlSize());
    } else {
      kind = Kind::Label;
      widget = gtk_label_new(nullptr);
      gtk_label_set_xalign(GTK_LABEL(widget), xAlignment(field->alignment()));
      gtk_label_set_yalign(GTK_LABEL(widget), field->wraps() ? 0 : 0.5f);
      if (field->wraps()) {
        gtk_label_set_line_wrap(GTK_LABEL(widget), TRUE);
        gtk_label_set_line_wrap_mode(GTK_LABEL(widget), PANGO_WRAP_WORD_CHAR);
      } else {
        gtk_label_set_ellipsize(GTK_LABEL(widget), PANGO_ELLIPSIZE_END);
      }
      detail::styleAs(widget, "orvel-label", field->controlSize());
    }
  } else {
    widget = gtk_drawing_area_new();
  }
  auto mapping = std::make_unique<Mapping>(Mapping{this, &view, kind, widget});
  Mapping* m = mapping.get();
  mappings_.push_back(std::move(mapping));
  switch (kind) {
    case Kind::PushButton:
      g_signal_connect(widget, "clicked", G_CALLBACK(onClicked), m);
      break;
    case Kind::CheckBox:
      g_signal_connect(widget, "toggled", G_CALLBACK(onClicked), m);
      break;
    case Kind::Entry:
      g_signal_connect(widget, "insert-text", G_CALLBACK(onInsertText), m);
      g_signal_connect(widget, "delete-text", G_CALLBACK(onDeleteText), m);
      g_signal_connect(widget, "activate", G_CALLBACK(onActivate), m);
      break;
    case Kind::Custom:
      g_signal_connect(widget, "draw", G_CALLBACK(onDraw), m);
      gtk_widget_add_events(widget,
                            GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_BUTTON1_MOTION_MASK);
      g_signal_connect(widget, "button-press-event", G_CALLBACK(onPointer), m);
      g_signal_connect(widget, "button-release-event", G_CALLBACK(onPointer), m);
      g_signal_connect(widget, "motion-notify-event", G_CALLBACK(onPointer), m);
      break;
    case Kind::Label:
      break;
  }
  // GtkFixed places from the top left; the model's window coordinates have y up.
  const Rect r = view.convertRectToView(view.bounds(), nullptr);
  const double height = model_.contentRect().height();
  gtk_widget_set_size_request(widget, static_cast<int>(std::lround(r.width())),
                              static_cast<int>(std::lround(r.height())));
  gtk_fixed_put(GTK_FIXED(fixed_), widget, static_cast<int>(std::lround(r.x())),
                static_cast<int>(std::lround(height - r.maxY())));
  // Subviews of a control are its own drawing; those of other views lie above them.
  if (kind == Kind::Custom)
    for (const auto& subview : view.subviews()) mirror(*subview);
}

void WindowMirror::refresh() {
  for (const auto& m : mappings_) {
    m->updating = true;
    gtk_widget_set_visible(m->widget, !m->view->isHiddenOrHasHiddenAncestor());
    if (auto* control = dynamic_cast<Control*>(m->view))
      gtk_widget_set_sensitive(m->widget, control->isEnabled());
    switch (m->kind) {
      case Kind::PushButton:
        setButtonLabel(m->widget, static_cast<Button*>(m->view)->title());
        break;
      case Kind::CheckBox: {
        auto* button = static_cast<Button*>(m->view);
        setButtonLabel(m->widget, button->title());
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m->widget), button->state() == OnState);
        break;
      }
      case Kind::Label:
        gtk_label_set_text(GTK_LABEL(m->widget), static_cast<TextField*>(m->view)->stringValue().c_str());
        break;
      case Kind::Entry: {
        // The model's text, cleaned by its formatter, replaces what GTK would have inserted.
        const std::string text = static_cast<TextField*>(m->view)->stringValue();
        if (text != gtk_entry_get_text(GTK_ENTRY(m->widget))) {
          gtk_entry_set_text(GTK_ENTRY(m->widget), text.c_str());
          gtk_editable_set_position(GTK_EDITABLE(m->widget), -1);
        }
        break;
      }
      case Kind::Custom:
        gtk_widget_queue_draw(m->widget);
        break;
    }
    m->updating = false;
  }
}

void WindowMirror::show() {
  gtk_widget_show_all(window_);
  refresh();
}

GtkWidget* WindowMirror::widgetFor(const View& view) const {
  for (const auto& m : mappings_)
    if (m->view == &view) return m->widget;
  return nullptr;
}

Image WindowMirror::snapshot() const {
  // A model change may have left a size to allocate; GTK draws only what is laid out.
  gtk_container_check_resize(GTK_CONTAINER(window_));
  Image image(gtk_widget_get_allocated_width(window_), gtk_widget_get_allocated_height(window_));
  cairo_t* cr = cairo_create(image.surface());
  gtk_widget_draw(window_, cr);
  cairo_destroy(cr);
  cairo_surface_flush(image.surface());
  return image;
}

}  // namespace orvel::ui::gtk
