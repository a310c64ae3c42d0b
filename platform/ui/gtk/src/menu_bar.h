// The application's main menu as a GtkMenuBar at the top of a window; a chosen item performs as
// the driver's chooseMenuItem does, its key equivalent with its modifiers is an accelerator.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "orvel/ui/menu.h"

namespace orvel::ui::gtk::detail {

// GDK's modifiers for a key equivalent's mask (ModifierFlags) and key.
GdkModifierType gdkModifiers(unsigned mask, std::string_view key);

class MenuBar {
 public:
  // `done` runs after an item performed.
  MenuBar(const Menu& menu, GtkAccelGroup* accelerators, std::function<void()> done);
  GtkWidget* widget() const { return bar_; }
  // Titles, enabled and hidden as the items say now.
  void refresh();
  // A GtkMenu of a menu's items (a submenu of the bar, or a context menu), performing as the bar's.
  GtkWidget* makeMenu(const Menu& menu, GtkAccelGroup* accelerators);

 private:
  GtkWidget* bar_;
  std::function<void()> done_;
  std::vector<std::pair<std::shared_ptr<MenuItem>, GtkWidget*>> items_;
};

}  // namespace orvel::ui::gtk::detail
