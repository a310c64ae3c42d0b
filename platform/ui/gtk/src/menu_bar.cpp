#include "menu_bar.h"

#include <cctype>

namespace orvel::ui::gtk::detail {

namespace {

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

MenuBar::MenuBar(const Menu& menu, GtkAccelGroup* accelerators, std::function<void()> done)
    : bar_(gtk_menu_bar_new()), done_(std::move(done)) {
  for (const auto& item : menu.items()) {
    GtkWidget* entry = gtk_menu_item_new_with_label(item->title().c_str());
    if (item->submenu())
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(entry), makeMenu(*item->submenu(), accelerators));
    items_.emplace_back(item, entry);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar_), entry);
  }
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
      auto* activation = new Activation{item, &done_};
      g_signal_connect_data(
          entry, "activate", G_CALLBACK(onActivate), activation,
          [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); }, GConnectFlags(0));
      const std::string& key = item->keyEquivalent();
      // Any printable key: the preferences' "," and help's "?" are punctuation.
      if (key.size() == 1 && std::isgraph(static_cast<unsigned char>(key[0]))) {
        const auto c = static_cast<unsigned char>(key[0]);
        const auto modifiers =
            static_cast<GdkModifierType>(GDK_CONTROL_MASK | (std::isupper(c) ? GDK_SHIFT_MASK : 0));
        gtk_widget_add_accelerator(entry, "activate", accelerators, gdk_unicode_to_keyval(std::tolower(c)),
                                   modifiers, GTK_ACCEL_VISIBLE);
      }
    }
    items_.emplace_back(item, entry);
    gtk_menu_shell_append(GTK_MENU_SHELL(shell), entry);
  }
  return shell;
}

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
