#include "binding.h"

#include "orvel/ui/control.h"
#include "orvel/ui/window.h"
#include "style.h"

namespace orvel::ui::gtk::detail {

Binding::Binding(WindowMirror& mirror, std::shared_ptr<View> view, GtkWidget* widget)
    : mirror_(mirror), view_(std::move(view)), widget_(widget) {
  if (auto* control = dynamic_cast<Control*>(view_.get()))
    styleFont(widget_, control->font(), control->controlSize());
  observe(*view_);
}

Binding::~Binding() = default;

void Binding::observe(Object& object) {
  for (const auto& key : object.keys())
    observations_.push_back(object.observe(key, [this](const Change&) { mirror_.scheduleRefresh(); }));
}

void Binding::refresh() {
  updating_ = true;
  const bool visible = !view_->isHiddenOrHasHiddenAncestor();
  if (gtk_widget_get_visible(widget_) != visible) gtk_widget_set_visible(widget_, visible);
  if (auto* control = dynamic_cast<Control*>(view_.get())) setSensitive(widget_, control->isEnabled());
  update();
  updating_ = false;
}

std::unique_ptr<Binding> makeBinding(WindowMirror& mirror, const std::shared_ptr<View>& view) {
  for (auto* make : {makeButtonBinding, makeTextBinding, makeChoiceBinding, makeSegmentBinding,
                     makePullDownBinding, makeGroupBinding})
    if (auto binding = make(mirror, view)) return binding;
  return makeCustomBinding(mirror, view);
}

Point centreInWindow(const View& view) {
  const Rect r = view.convertRectToView(view.bounds(), nullptr);
  return {r.x() + r.width() / 2, r.y() + r.height() / 2};
}

void clickModel(View& view) {
  Window* window = view.window();
  if (!window) return;
  const Point at = centreInWindow(view);
  window->mouseDown(at);
  window->mouseUp(at);
}

void fitLabelOf(GtkWidget* button) {
  if (auto* label = gtk_bin_get_child(GTK_BIN(button)); label && GTK_IS_LABEL(label)) {
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_widget_set_valign(label, GTK_ALIGN_CENTER);
  }
}

void setButtonLabel(GtkWidget* button, const std::string& title) {
  const char* shown = gtk_button_get_label(GTK_BUTTON(button));
  if (shown && title == shown) return;
  gtk_button_set_label(GTK_BUTTON(button), title.c_str());
  fitLabelOf(button);
}

void setSensitive(GtkWidget* widget, bool on) {
  if (gtk_widget_get_sensitive(widget) != on) gtk_widget_set_sensitive(widget, on);
}

void setToggleActive(GtkWidget* toggle, bool on) {
  if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggle)) != on)
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), on);
}

}  // namespace orvel::ui::gtk::detail
