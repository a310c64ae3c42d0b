/*
 * Keeps a GTK widget in step with its model view and sends clicks back. Changes of observed keys
 * ask the mirror to schedule a refresh; refresh() writes visibility and sensitivity, follows the
 * views drawn inside the widget, then runs the subclass's update(). The free functions below it
 * choose a view's binding and give the bindings their shared click and widget setters.
 */
#include "binding.h"

#include "orvel/ui/control.h"
#include "orvel/ui/window.h"
#include "style.h"

namespace orvel::ui::gtk::detail {

namespace {

// Each observation holds its own copy of `changed`, so the caller's function may be a temporary.
std::vector<Observation> observeEveryKey(Object& object, const std::function<void()>& changed) {
  std::vector<Observation> observations;
  for (const auto& key : object.keys())
    observations.push_back(object.observe(key, [changed](const Change&) { changed(); }));
  return observations;
}

void collectDescendants(const View& view, std::vector<std::shared_ptr<Object>>& into) {
  for (const auto& subview : view.subviews()) {
    into.push_back(subview);
    collectDescendants(*subview, into);
  }
}

}  // namespace

void ObservedObjects::follow(const std::vector<std::shared_ptr<Object>>& objects) {
  std::unordered_map<const Object*, Observed> now;
  for (const auto& object : objects) {
    // Going from {A, B} to {B, C}, B's entry moves over with its observations intact, C is newly
    // observed, and A is released by the assignment below.
    if (const auto found = observed_.find(object.get()); found != observed_.end())
      now.insert(observed_.extract(found));
    else
      now.emplace(object.get(), Observed{object, observeEveryKey(*object, changed_)});
  }
  observed_ = std::move(now);
}

Binding::Binding(WindowMirror& mirror, std::shared_ptr<View> view, GtkWidget* widget)
    : mirror_(mirror),
      view_(std::move(view)),
      widget_(widget),
      shownSubviews_([this] { mirror_.scheduleRefresh(); }) {
  if (auto* control = dynamic_cast<Control*>(view_.get()))
    styleFont(widget_, control->font(), control->controlSize());
  observe(*view_);
}

Binding::~Binding() = default;

void Binding::observe(Object& object) {
  for (auto& observation : observeEveryKey(object, [this] { mirror_.scheduleRefresh(); }))
    observations_.push_back(std::move(observation));
}

void Binding::refresh() {
  // GTK emits signals during the setters themselves, so the flag must cover every write, update()
  // included.
  updating_ = true;
  const bool visible = !view_->isHiddenOrHasHiddenAncestor();
  if (gtk_widget_get_visible(widget_) != visible) gtk_widget_set_visible(widget_, visible);
  if (auto* control = dynamic_cast<Control*>(view_.get())) setSensitive(widget_, control->isEnabled());
  // Collected anew on each refresh, since subviews may have come or gone at any depth.
  if (showsSubviews()) {
    std::vector<std::shared_ptr<Object>> shown;
    collectDescendants(*view_, shown);
    shownSubviews_.follow(shown);
  }
  update();
  updating_ = false;
}

std::unique_ptr<Binding> makeBinding(WindowMirror& mirror, const std::shared_ptr<View>& view) {
  // The first maker to return a binding wins; the custom one is the fallback.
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
  // Taken before the press, so the release lands on the same point even if the press moves the
  // view.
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
  // GTK may return null for a button without a label, which must not reach the string comparison.
  if (shown && title == shown) return;
  gtk_button_set_label(GTK_BUTTON(button), title.c_str());
  fitLabelOf(button);
}

void setSensitive(GtkWidget* widget, bool on) {
  if (gtk_widget_get_sensitive(widget) != on) gtk_widget_set_sensitive(widget, on);
}

// A change makes GTK emit "clicked", which ButtonBinding ignores while updating() is true.
void setToggleActive(GtkWidget* toggle, bool on) {
  if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggle)) != on)
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), on);
}

}  // namespace orvel::ui::gtk::detail
