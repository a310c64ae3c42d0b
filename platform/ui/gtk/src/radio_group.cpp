/*
 * Keeps GTK's radio buttons in groups matching the model's, one for each pair of window and
 * superview. The hidden button anchors a group, and show() moves the active state between it and
 * the visible ones.
 */
#include "radio_group.h"

#include <map>
#include <utility>

#include "binding.h"

namespace orvel::ui::gtk::detail {

RadioGroup::RadioGroup() : none_(g_object_ref_sink(gtk_radio_button_new(nullptr))) {}

RadioGroup::~RadioGroup() {
  // The reference taken in the constructor keeps the object valid through the destroy, so it is
  // released last.
  gtk_widget_destroy(none_);
  g_object_unref(none_);
}

GtkWidget* RadioGroup::addButton(const char* title) {
  GtkWidget* button = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(none_), title);
  fitLabelOf(button);
  return button;
}

void RadioGroup::show(GtkWidget* button, bool on) {
  if (on)
    setToggleActive(button, true);
  else if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)))
    setToggleActive(none_, true);
}

std::shared_ptr<RadioGroup> RadioGroup::sharedFor(const void* window, const void* superview) {
  // Main thread only, as all of GTK.
  static std::map<std::pair<const void*, const void*>, std::weak_ptr<RadioGroup>> groups;
  std::erase_if(groups, [](const auto& entry) { return entry.second.expired(); });
  auto& slot = groups[{window, superview}];
  auto group = slot.lock();
  // The map holds only a weak pointer, so callers must keep the returned one.
  if (!group) slot = group = std::make_shared<RadioGroup>();
  return group;
}

}  // namespace orvel::ui::gtk::detail
