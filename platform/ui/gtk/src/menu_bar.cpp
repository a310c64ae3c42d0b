/*
 * Builds GTK menus from the model's menus and keeps their entries in step with the items. The
 * constructor makes the bar and, through the recursive makeMenu(), every submenu, filing each item
 * with its entry in items_. refresh() walks that one list, so nested entries are covered too.
 * Choosing an entry performs its item and then runs the callback given to the bar.
 */
#include "menu_bar.h"

#include <cctype>

namespace orvel::ui::gtk::detail {

namespace {

// Belongs to one entry's signal connection and keeps the item alive as long as that lasts. `done`
// points into the MenuBar, which must therefore outlive the entries, those of a context menu
// included.
struct Activation {
  std::shared_ptr<MenuItem> item;
  std::function<void()>* done;
};

void onActivate(GtkMenuItem*, gpointer data) {
  auto* a = static_cast<Activation*>(data);
  a->item->perform();
  (*a->done)();
}

}  // namespace

// Command with "s" gives Control, Command with "S" gives Control and Shift. Command and Control
// together are still one Control.
GdkModifierType gdkModifiers(unsigned mask, std::string_view key) {
  unsigned modifiers = 0;
  // Command is the Control key here, as Control is.
  if (mask & (CommandKeyMask | ControlKeyMask)) modifiers |= GDK_CONTROL_MASK;
  if (mask & AlternateKeyMask) modifiers |= GDK_MOD1_MASK;
  // A capital letter is typed with Shift.
  const bool capital = key.size() == 1 && std::isupper(static_cast<unsigned char>(key[0]));
  if ((mask & ShiftKeyMask) || capital) modifiers |= GDK_SHIFT_MASK;
  return static_cast<GdkModifierType>(modifiers);
}

MenuBar::MenuBar(const Menu& menu, GtkAccelGroup* accelerators, std::function<void()> done)
    : bar_(gtk_menu_bar_new()), done_(std::move(done)) {
  for (const auto& item : menu.items()) {
    GtkWidget* entry = gtk_menu_item_new_with_label(item->title().c_str());
    if (item->submenu())
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(entry), makeMenu(*item->submenu(), accelerators));
    items_.emplace_back(item, entry);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar_), entry);
  }
  // New GTK entries start out hidden and sensitive; this first pass shows those whose items are
  // not hidden and disables where needed.
  refresh();
}

GtkWidget* MenuBar::makeMenu(const Menu& menu, GtkAccelGroup* accelerators) {
  GtkWidget* shell = gtk_menu_new();
  gtk_menu_set_accel_group(GTK_MENU(shell), accelerators);
  for (const auto& item : menu.items()) {
    GtkWidget* entry = nullptr;
    if (item->isSeparator()) {
      entry = gtk_separator_menu_item_new();
    } else if (item->submenu()) {
      entry = gtk_menu_item_new_with_label(item->title().c_str());
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(entry), makeMenu(*item->submenu(), accelerators));
    } else {
      entry = gtk_menu_item_new_with_label(item->title().c_str());
      // GTK deletes this through the destroy notice below when the connection goes.
      auto* activation = new Activation{item, &done_};
      g_signal_connect_data(
          entry, "activate", G_CALLBACK(onActivate), activation,
          [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); }, GConnectFlags(0));
      const std::string& key = item->keyEquivalent();
      // Any printable key: the preferences' "," and help's "?" are punctuation. A key without
      // Control or Alt would be taken from whatever a person types, so it gets no accelerator.
      const GdkModifierType modifiers = gdkModifiers(item->keyEquivalentModifierMask(), key);
      // The key is registered in lower case, with Shift carried by the modifiers: "S" with Command
      // becomes Control+Shift and the keyval of "s".
      if (key.size() == 1 && std::isgraph(static_cast<unsigned char>(key[0])) &&
          (modifiers & (GDK_CONTROL_MASK | GDK_MOD1_MASK)))
        gtk_widget_add_accelerator(entry, "activate", accelerators,
                                   gdk_unicode_to_keyval(std::tolower(static_cast<unsigned char>(key[0]))),
                                   modifiers, GTK_ACCEL_VISIBLE);
    }
    items_.emplace_back(item, entry);
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), entry);
  }
  return shell;
}

// The entries are plain pointers, so their widgets must still exist when this runs.
void MenuBar::refresh() {
  for (const auto& [item, entry] : items_) {
    if (GTK_IS_SEPARATOR_MENU_ITEM(entry)) continue;
    if (item->title() != gtk_menu_item_get_label(GTK_MENU_ITEM(entry)))
      gtk_menu_item_set_label(GTK_MENU_ITEM(entry), item->title().c_str());
    if (gtk_widget_get_sensitive(entry) != item->isEnabled())
      gtk_widget_set_sensitive(entry, item->isEnabled());
    if (gtk_widget_get_visible(entry) == item->isHidden()) gtk_widget_set_visible(entry, !item->isHidden());
  }
}

}  // namespace orvel::ui::gtk::detail
