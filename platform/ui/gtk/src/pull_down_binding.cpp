/*
 * Shows a PopUpButton that pulls down as a GtkMenuButton and keeps the two in step. On a refresh,
 * update() copies the model's title into the label and rebuilds the menu if its rows changed. A
 * person's choice goes the other way: onActivate passes the item's index to the model and then
 * calls inputDone(). The factory at the end takes only views of exactly this type and mode.
 */
#include <cmath>
#include <string>

#include "binding.h"
#include "orvel/ui/pop_up_button.h"
#include "pop_up_items.h"
#include "style.h"

namespace orvel::ui::gtk::detail {

namespace {

// The arrow's size and its distance from the title, as GtkComboBox shows a pop-up's, so a pull-down
// is exactly as big as a pop-up with the same title.
int arrowSize(ControlSize size) {
  return size == ControlSize::Mini ? 10 : size == ControlSize::Small ? 12 : 16;
}
constexpr int kArrowSpacing = 4;

// A pull-down: a GtkMenuButton showing the model's title, its menu the pop-up's items; a person's
// choice is the model's.
class PullDownBinding : public Binding {
 public:
  PullDownBinding(WindowMirror& mirror, const std::shared_ptr<View>& view)
      : Binding(mirror, view, gtk_menu_button_new()),
        popUp_(static_cast<PopUpButton&>(*view)),
        title_(gtk_label_new(nullptr)),
        menu_(gtk_menu_new()),
        items_(popUp_, [this] { mirror_.scheduleRefresh(); }) {
    gtk_label_set_ellipsize(GTK_LABEL(title_), PANGO_ELLIPSIZE_END);
    gtk_label_set_xalign(GTK_LABEL(title_), 0);
    GtkWidget* row =
        gtk_box_new(GTK_ORIENTATION_HORIZONTAL, static_cast<int>(std::lround(kArrowSpacing * layoutScale())));
    gtk_box_pack_start(GTK_BOX(row), title_, TRUE, TRUE, 0);
    GtkWidget* arrow = gtk_image_new_from_icon_name("pan-down-symbolic", GTK_ICON_SIZE_BUTTON);
    // The base size is scaled and rounded to whole pixels: a Small arrow of 12 at a layout scale
    // of 1.5 is 18 pixels.
    gtk_image_set_pixel_size(GTK_IMAGE(arrow),
                             static_cast<int>(std::lround(arrowSize(popUp_.controlSize()) * layoutScale())));
    gtk_box_pack_end(GTK_BOX(row), arrow, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(widget()), row);
    gtk_menu_button_set_popup(GTK_MENU_BUTTON(widget()), menu_);
    styleAs(widget(), "orvel-pull-down", popUp_.controlSize());
  }

 private:
  static void onActivate(GtkMenuItem* item, gpointer data) {
    auto* self = static_cast<PullDownBinding*>(data);
    // Activations that arrive during an update are not a person's choice and must not reach the
    // model.
    if (self->updating()) return;
    self->popUp_.chooseItemAt(
        static_cast<std::size_t>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "orvel-item"))));
    self->inputDone();
  }

  void update() override {
    const std::string title = popUp_.titleOfSelectedItem();
    if (title != gtk_label_get_text(GTK_LABEL(title_))) gtk_label_set_text(GTK_LABEL(title_), title.c_str());
    // No value means the menu can stay as it is; an empty list still goes on and clears the menu.
    const auto rows = items_.changedRows();
    if (!rows) return;
    gtk_container_foreach(
        GTK_CONTAINER(menu_), [](GtkWidget* item, gpointer) { gtk_widget_destroy(item); }, nullptr);
    for (std::size_t i = 0; i < rows->size(); ++i) {
      const ItemRow& row = (*rows)[i];
      GtkWidget* item =
          row.separator ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(row.title.c_str());
      gtk_widget_set_sensitive(item, row.enabled);
      gtk_widget_set_visible(item, row.visible);
      // The index counts separators and hidden rows too, so it matches the model's: in "Open",
      // separator, "Close", the last item carries 2.
      g_object_set_data(G_OBJECT(item), "orvel-item", GINT_TO_POINTER(i));
      g_signal_connect(item, "activate", G_CALLBACK(onActivate), this);
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
    }
  }

  // Must stay declared above items_, which is constructed from it.
  PopUpButton& popUp_;
  GtkWidget* title_;
  GtkWidget* menu_;  // owned by the menu button
  PopUpItems items_;
};

}  // namespace

std::unique_ptr<Binding> makePullDownBinding(WindowMirror& mirror, const std::shared_ptr<View>& view) {
  // The exact type is tested first, as the cast after it relies on it.
  if (!isExactly<PopUpButton>(*view) || !static_cast<PopUpButton&>(*view).pullsDown()) return nullptr;
  return std::make_unique<PullDownBinding>(mirror, view);
}

}  // namespace orvel::ui::gtk::detail
