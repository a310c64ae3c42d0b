// GTK radio buttons that form one group as the model's do, with a hidden member that is active
// when the model has none of them on (a GTK group always has one active).
#pragma once

#include <gtk/gtk.h>

#include <memory>

namespace orvel::ui::gtk::detail {

class RadioGroup {
 public:
  RadioGroup();
  ~RadioGroup();
  RadioGroup(const RadioGroup&) = delete;
  RadioGroup& operator=(const RadioGroup&) = delete;

  // A new radio button of the group.
  GtkWidget* addButton(const char* title);
  // Shows the model's state of one member; off turns the hidden member on if it was on.
  void show(GtkWidget* button, bool on);

  // The group shared by the radio buttons with one superview in one window, alive while they are.
  static std::shared_ptr<RadioGroup> sharedFor(const void* window, const void* superview);

 private:
  GtkWidget* none_;
};

}  // namespace orvel::ui::gtk::detail
