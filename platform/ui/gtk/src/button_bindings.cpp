
#include "binding.h"
#include "orvel/ui/button.h"
#include "radio_group.h"
#include "style.h"

namespace orvel::ui::gtk::detail {

namespace {

// Push buttons, toggles, check boxes and radio buttons: a click of GTK's is the driver's click.
class ButtonBinding : public Binding {
 public:
  ButtonBinding(WindowMirror& mirror, const std::shared_ptr<View>& view, GtkWidget* widget,
                std::shared_ptr<RadioGroup> group)
      : Binding(mirror, view, widget), button_(static_cast<Button&>(*view)), group_(std::move(group)) {
    fitLabelOf(widget);
    styleAs(widget, nullptr, button_.controlSize());
    g_signal_connect(widget, "clicked", G_CALLBACK(onClicked), this);
  }

 private:
  static void onClicked(GtkButton*, gpointer data) {
    auto* self = static_cast<ButtonBinding*>(data);
    if (self->updating()) return;
    clickModel(self->view());
    self->inputDone();
  }

  void update() override {
    setButtonLabel(widget(), button_.title());
    // The enabled button Return presses has a border of the selection colour, so a person sees it
    // before any key (GTK's suggested action would take the title's colour too).
    const bool returnKey = button_.buttonType() == ButtonType::MomentaryPush &&
                           button_.keyEquivalent() == "\r" && button_.isEnabled();
    GtkStyleContext* style = gtk_widget_get_style_context(widget());
    if (returnKey != static_cast<bool>(gtk_style_context_has_class(style, "orvel-default"))) {
      if (returnKey)
        gtk_style_context_add_class(style, "orvel-default");
      else
        gtk_style_context_remove_class(style, "orvel-default");
    }
    const bool on = button_.state() == OnState;
    if (group_)
      group_->show(widget(), on);
    else if (GTK_IS_TOGGLE_BUTTON(widget()))
      setToggleActive(widget(), on);
    const bool mixed = button_.state() == MixedState;
    if (GTK_IS_TOGGLE_BUTTON(widget()) &&
        gtk_toggle_button_get_inconsistent(GTK_TOGGLE_BUTTON(widget())) != mixed)
      gtk_toggle_button_set_inconsistent(GTK_TOGGLE_BUTTON(widget()), mixed);
  }

  Button& button_;
  std::shared_ptr<RadioGroup> group_;
};

}  // namespace

std::unique_ptr<Binding> makeButtonBinding(WindowMirror& mirror, const std::shared_ptr<View>& view) {
  // Subclasses (pop-ups, a program's own buttons) and buttons with pictures draw themselves.
  if (!isExactly<Button>(*view)) return nullptr;
  auto& button = static_cast<Button&>(*view);
  if (button.image() && button.imagePosition() != ImagePosition::NoImage) return nullptr;
  const char* title = button.title().c_str();
  switch (button.buttonType()) {
    case ButtonType::MomentaryPush:
      return std::make_unique<ButtonBinding>(mirror, view, gtk_button_new_with_label(title), nullptr);
    case ButtonType::Toggle:
      return std::make_unique<ButtonBinding>(mirror, view, gtk_toggle_button_new_with_label(title), nullptr);
    case ButtonType::CheckBox:
      return std::make_unique<ButtonBinding>(mirror, view, gtk_check_button_new_with_label(title), nullptr);
    case ButtonType::Radio: {
      // The model's radio buttons with one superview are one group.
      auto group = RadioGroup::sharedFor(&mirror, button.superview());
      GtkWidget* widget = group->addButton(title);
      return std::make_unique<ButtonBinding>(mirror, view, widget, std::move(group));
    }
  }
  return nullptr;
}

}  // namespace orvel::ui::gtk::detail
