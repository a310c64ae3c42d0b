/*
 * Pairs a pop-up button, combo box, button matrix or tab view of the model with a GTK widget.
 * makeChoiceBinding picks the binding by the view's type; its constructor builds the widget and
 * connects the signals. From then on update copies the model's state into the widget, and a signal
 * handler carries a person's choice to the model and ends with inputDone. Setting a widget from
 * update emits the same signals as a person does, so the handlers return at once while updating()
 * holds.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "accessible_view.h"
#include "binding.h"
#include "orvel/ui/combo_box.h"
#include "orvel/ui/matrix.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/tab_view.h"
#include "pop_up_items.h"
#include "radio_group.h"
#include "style.h"
#include "text_entry.h"

namespace orvel::ui::gtk::detail {

namespace {

// Columns of the pop-up's list store. Their order must match the types makeChoiceBinding gives
// gtk_list_store_new; kColumns is their count.
enum Column { kTitle, kEnabled, kVisible, kSeparator, kColumns };

// A pop-up button: a GtkComboBox of its menu's items; a person's choice is the model's.
class PopUpBinding : public Binding {
 public:
  // Takes over the caller's reference to the store; the combo box holds one of its own, and the
  // destructor drops this one.
  PopUpBinding(WindowMirror& mirror, const std::shared_ptr<View>& view, GtkListStore* store)
      : Binding(mirror, view, gtk_combo_box_new_with_model(GTK_TREE_MODEL(store))),
        popUp_(static_cast<PopUpButton&>(*view)),
        store_(store),
        items_(popUp_, [this] { mirror_.scheduleRefresh(); }) {
    GtkCellRenderer* text = gtk_cell_renderer_text_new();
    gtk_cell_layout_pack_start(GTK_CELL_LAYOUT(widget()), text, TRUE);
    gtk_cell_layout_set_attributes(GTK_CELL_LAYOUT(widget()), text, "text", kTitle, "sensitive", kEnabled,
                                   "visible", kVisible, nullptr);
    g_object_set(text, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
    // A separator or hidden item still takes up a row, because the row's index serves as the
    // model's item index in both directions.
    gtk_combo_box_set_row_separator_func(
        GTK_COMBO_BOX(widget()),
        [](GtkTreeModel* model, GtkTreeIter* iter, gpointer) {
          gboolean separator = FALSE;
          gtk_tree_model_get(model, iter, kSeparator, &separator, -1);
          return separator;
        },
        nullptr, nullptr);
    styleAs(widget(), nullptr, popUp_.controlSize());
    g_signal_connect(widget(), "changed", G_CALLBACK(onChanged), this);
  }
  ~PopUpBinding() override { g_object_unref(store_); }

 private:
  static void onChanged(GtkComboBox* combo, gpointer data) {
    auto* self = static_cast<PopUpBinding*>(data);
    const int index = gtk_combo_box_get_active(combo);
    // No active row reads as -1, which the cast below would turn into a huge index.
    if (self->updating() || index < 0) return;
    self->popUp_.chooseItemAt(static_cast<std::size_t>(index));
    self->inputDone();
  }

  void update() override {
    if (const auto rows = items_.changedRows()) {
      gtk_list_store_clear(store_);
      for (const auto& row : *rows)
        gtk_list_store_insert_with_values(store_, nullptr, -1, kTitle, row.title.c_str(), kEnabled,
                                          row.enabled, kVisible, row.visible, kSeparator, row.separator, -1);
      // No row is active after a rebuild, so the comparison below applies the model's selection to
      // the new rows.
      gtk_combo_box_set_active(GTK_COMBO_BOX(widget()), -1);
    }
    // After a person's choice the two usually agree already; where the model kept another item,
    // this puts the combo box back.
    if (gtk_combo_box_get_active(GTK_COMBO_BOX(widget())) != popUp_.indexOfSelectedItem())
      gtk_combo_box_set_active(GTK_COMBO_BOX(widget()), popUp_.indexOfSelectedItem());
    nameByLabel(mirror_, widget(), popUp_);
  }

  PopUpButton& popUp_;
  GtkListStore* store_;
  PopUpItems items_;
};

// A combo box: a GtkComboBoxText with an entry that edits the model field; a chosen item is the
// model's choice.
class ComboBinding : public Binding {
 public:
  ComboBinding(WindowMirror& mirror, const std::shared_ptr<View>& view)
      : Binding(mirror, view, gtk_combo_box_text_new_with_entry()), combo_(static_cast<ComboBox&>(*view)) {
    // A combo box made with an entry is a GtkBin whose child is that entry.
    GtkEntry* entry = GTK_ENTRY(gtk_bin_get_child(GTK_BIN(widget())));
    prepareEntry(entry, combo_);
    styleAs(widget(), nullptr, combo_.controlSize());
    styleAs(GTK_WIDGET(entry), nullptr, combo_.controlSize());
    // GTK writes a chosen item into the entry after "changed": that is no typing.
    connectEntry(
        entry, combo_, [this] { return updating() || choosing_; }, [this] { inputDone(); });
    g_signal_connect(widget(), "changed", G_CALLBACK(onChanged), this);
    // Connected after, so it runs once the ordinary handlers are through and ends the span in
    // which the entry's changes are ignored. It also runs when onChanged returned early, where the
    // flag is false anyway.
    g_signal_connect_after(widget(), "changed", G_CALLBACK(+[](GtkComboBox*, gpointer data) {
                             static_cast<ComboBinding*>(data)->choosing_ = false;
                           }),
                           this);
  }

 private:
  static void onChanged(GtkComboBox* combo, gpointer data) {
    auto* self = static_cast<ComboBinding*>(data);
    const int index = gtk_combo_box_get_active(combo);
    // Typing leaves the combo box without an active row and also emits "changed" with -1; that
    // text reaches the model through connectEntry instead.
    if (self->updating() || index < 0) return;
    // Set before the model hears of the choice, so that entry changes from here on are not taken
    // for typing.
    self->choosing_ = true;
    self->combo_.chooseItemAt(static_cast<std::size_t>(index));
    self->inputDone();
  }

  void update() override {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < combo_.numberOfItems(); ++i)
      items.push_back(combo_.itemObjectValueAt(i).toString());
    // An unchanged list is left alone, so an ordinary refresh does not tear down its rows.
    if (items != items_) {
      gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(widget()));
      for (const auto& item : items)
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(widget()), item.c_str());
      items_ = std::move(items);
    }
    // No active row is restored after a rebuild: the entry shows the model's text, which need not
    // be one of the items.
    showModelText(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(widget()))), combo_);
    nameByLabel(mirror_, widget(), combo_);
  }

  ComboBox& combo_;
  std::vector<std::string> items_;
  bool choosing_ = false;
};

// A matrix of radio buttons or check boxes: GTK buttons at the cells' frames in a GtkFixed of
// its own; a click is the model's click on the cell.
class MatrixBinding : public Binding {
 public:
  // Makes the buttons once, in cell order, so buttons_[i] belongs to cells()[i]; update relies on
  // that pairing.
  MatrixBinding(WindowMirror& mirror, const std::shared_ptr<View>& view)
      : Binding(mirror, view, gtk_fixed_new()), matrix_(static_cast<Matrix&>(*view)) {
    const double height = matrix_.bounds().height();
    for (std::size_t i = 0; i < matrix_.cells().size(); ++i) {
      Cell& cell = *matrix_.cells()[i];
      GtkWidget* button = cell.buttonType() == ButtonType::Radio
                              ? group_.addButton(cell.title().c_str())
                              : gtk_check_button_new_with_label(cell.title().c_str());
      fitLabelOf(button);
      styleAs(button, nullptr, matrix_.controlSize());
      // Cells are stored row by row: with 3 columns, cell 5 is at row 1, column 2.
      Rect r = matrix_.cellFrameAt(i / matrix_.numberOfColumns(), i % matrix_.numberOfColumns());
      // Turns a y counted from the top into one counted from the bottom, as an unflipped matrix
      // has: at height 100, a cell from 10 to 30 gets y 70.
      if (matrix_.isFlipped()) r.origin.y = height - r.maxY();
      // Within the matrix's own pixels, which a cell's rounding could otherwise pass by one.
      const GdkRectangle whole = contentPixels(matrix_.bounds(), height);
      GdkRectangle at = contentPixels(r, height);
      // If the matrix is 100 pixels wide, a cell at 60 that rounds to a width of 41 is cut to 40.
      at.width = std::min(at.width, whole.width - at.x);
      at.height = std::min(at.height, whole.height - at.y);
      gtk_widget_set_size_request(button, at.width, at.height);
      gtk_fixed_put(GTK_FIXED(widget()), button, at.x, at.y);
      buttons_.push_back(button);
      observe(cell);
      // onClicked finds its cell under this key. The pointer is not owned, so the cell must
      // outlive the button's clicks.
      g_object_set_data(G_OBJECT(button), "orvel-cell", &cell);
      g_signal_connect(button, "clicked", G_CALLBACK(onClicked), this);
    }
  }

 private:
  static void onClicked(GtkButton* button, gpointer data) {
    auto* self = static_cast<MatrixBinding*>(data);
    // Setting a toggle button from code emits "clicked" too, so update would otherwise click the
    // model's cells.
    if (self->updating()) return;
    // A radio button GTK turns off is no click of a person's.
    if (GTK_IS_RADIO_BUTTON(button) && !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button))) return;
    self->matrix_.clickCell(*static_cast<Cell*>(g_object_get_data(G_OBJECT(button), "orvel-cell")));
    self->inputDone();
  }

  void update() override {
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
      const Cell& cell = *matrix_.cells()[i];
      setButtonLabel(buttons_[i], cell.title());
      // A disabled matrix greys out its enabled cells as well.
      setSensitive(buttons_[i], cell.isEnabled() && matrix_.isEnabled());
      // GTK keeps one button of a radio group active, so a radio button cannot simply be switched
      // off like a check box; group_ handles that. A state other than OnState shows as off.
      if (GTK_IS_RADIO_BUTTON(buttons_[i]))
        group_.show(buttons_[i], cell.state() == OnState);
      else
        setToggleActive(buttons_[i], cell.state() == OnState);
    }
  }

  Matrix& matrix_;
  RadioGroup group_;
  std::vector<GtkWidget*> buttons_;
};

// A tab view: a GtkNotebook whose tabs choose the model's page; the page's views lie above it.
class TabBinding : public Binding {
 public:
  TabBinding(WindowMirror& mirror, const std::shared_ptr<View>& view)
      : Binding(mirror, view, gtk_notebook_new()), tabs_(static_cast<TabView&>(*view)) {
    GtkNotebook* notebook = GTK_NOTEBOOK(widget());
    // The type is read once, here. Top tabs are GTK's default and need no call; without tabs the
    // pages still exist, so the selection works the same.
    switch (tabs_.tabViewType()) {
      case TabViewType::LeftTabs:
        gtk_notebook_set_tab_pos(notebook, GTK_POS_LEFT);
        break;
      case TabViewType::BottomTabs:
        gtk_notebook_set_tab_pos(notebook, GTK_POS_BOTTOM);
        break;
      case TabViewType::RightTabs:
        gtk_notebook_set_tab_pos(notebook, GTK_POS_RIGHT);
        break;
      case TabViewType::NoTabsBezelBorder:
        gtk_notebook_set_show_tabs(notebook, FALSE);
        break;
      case TabViewType::NoTabsNoBorder:
        gtk_notebook_set_show_tabs(notebook, FALSE);
        gtk_notebook_set_show_border(notebook, FALSE);
        break;
      case TabViewType::TopTabs:
        break;
    }
    // The first page appended becomes current and emits "switch-page"; that happens within update,
    // so onSwitchPage ignores it.
    g_signal_connect(widget(), "switch-page", G_CALLBACK(onSwitchPage), this);
  }
  // The notebook's pages are empty boxes; the views of the model's page get widgets of their own.
  bool showsSubviews() const override { return false; }

 private:
  static void onSwitchPage(GtkNotebook*, GtkWidget*, guint page, gpointer data) {
    auto* self = static_cast<TabBinding*>(data);
    // The new page comes from the argument, because the notebook still reports the old one as
    // current during this signal.
    if (self->updating()) return;
    // A refused choice is put back by the refresh that follows.
    self->tabs_.chooseItemAt(static_cast<int>(page));
    self->inputDone();
  }

  void update() override {
    GtkNotebook* notebook = GTK_NOTEBOOK(widget());
    // Starts at the number of tabs already shown: with 2 shown and 3 in the model, only item 2 is
    // appended.
    for (std::size_t i = items_.size(); i < tabs_.items().size(); ++i) {
      items_.push_back(tabs_.items()[i]);
      observe(*items_.back());
      GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
      // GtkNotebook refuses to switch to a page whose child is not visible.
      gtk_widget_show(page);
      GtkWidget* label = gtk_label_new(nullptr);
      gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
      gtk_notebook_append_page(notebook, page, label);
    }
    std::vector<GtkWidget*> labels;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      labels.push_back(
          gtk_notebook_get_tab_label(notebook, gtk_notebook_get_nth_page(notebook, static_cast<int>(i))));
      if (items_[i]->label() != gtk_label_get_text(GTK_LABEL(labels.back())))
        gtk_label_set_text(GTK_LABEL(labels.back()), items_[i]->label().c_str());
    }
    // Comes after the texts are set, since the widths are measured from them.
    fitTabs(labels);
    if (gtk_notebook_get_current_page(notebook) != tabs_.indexOfSelectedItem())
      gtk_notebook_set_current_page(notebook, tabs_.indexOfSelectedItem());
  }

  // GTK gives a tab its label's minimum width, an ellipsis: whole texts while they fit the frame,
  // else equal shares cut with an ellipsis, so the notebook never grows over its neighbours.
  void fitTabs(const std::vector<GtkWidget*>& labels) const {
    // The share below divides by the number of labels.
    if (labels.empty()) return;
    const double scale = layoutScale();
    const double padding = metricsFor(ControlKind::TabLabel).horizontalPadding * scale;
    std::vector<int> naturals;
    double total = 0;
    for (GtkWidget* label : labels) {
      int natural = 0;
      // Drops the last pass's request before measuring: a label that asked for 80 pixels and now
      // needs 40 would still measure 80.
      gtk_widget_set_size_request(label, -1, -1);
      gtk_widget_get_preferred_width(label, nullptr, &natural);
      naturals.push_back(natural);
      total += natural + padding;
    }
    // The notebook's frame takes a line on either side.
    const double width =
        tabs_.frame().width() * scale - (gtk_notebook_get_show_border(GTK_NOTEBOOK(widget())) ? 2 : 0);
    // With 200 pixels, padding 20 and naturals 60, 80 and 50, the total is 250, so each label gets
    // 66 - 20 = 46. The floor of 0 matters with many tabs, as a request of -1 would mean no
    // request.
    const int share =
        std::max(0, static_cast<int>(std::floor(width / static_cast<double>(labels.size())) - padding));
    for (std::size_t i = 0; i < labels.size(); ++i)
      gtk_widget_set_size_request(labels[i], total > width ? share : naturals[i], -1);
  }

  TabView& tabs_;
  // A tab's position here is also its page number in the notebook.
  std::vector<std::shared_ptr<TabViewItem>> items_;  // shown as tabs, observed
};

// An empty matrix is turned down explicitly, since the loop would accept it. One cell that is no
// button, or is of a subclass, rules out the whole matrix.
bool isButtonMatrix(const Matrix& matrix) {
  if (!isExactly<Matrix>(matrix) || matrix.cells().empty()) return false;
  for (const auto& cell : matrix.cells())
    if (!cell->isButton() || !isExactly<Cell>(*cell)) return false;
  return true;
}

}  // namespace

// Returns null where no binding here fits, which includes a pop-up button that pulls down and a
// subclass of the pop-up button, combo box or tab view.
std::unique_ptr<Binding> makeChoiceBinding(WindowMirror& mirror, const std::shared_ptr<View>& view) {
  if (isExactly<PopUpButton>(*view) && !static_cast<PopUpButton&>(*view).pullsDown())
    return std::make_unique<PopUpBinding>(
        mirror, view,
        gtk_list_store_new(kColumns, G_TYPE_STRING, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN));
  if (isExactly<ComboBox>(*view)) return std::make_unique<ComboBinding>(mirror, view);
  if (auto* matrix = dynamic_cast<Matrix*>(view.get()); matrix && isButtonMatrix(*matrix))
    return std::make_unique<MatrixBinding>(mirror, view);
  if (isExactly<TabView>(*view)) return std::make_unique<TabBinding>(mirror, view);
  return nullptr;
}

}  // namespace orvel::ui::gtk::detail
