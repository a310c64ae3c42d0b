#include "accessible_view.h"

#include <gtk/gtk-a11y.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "orvel/ui/accessibility.h"
#include "orvel/ui/scroll_view.h"
#include "orvel/ui/table_view.h"
#include "orvel/ui/window.h"

namespace orvel::ui::gtk::detail {

namespace {

// What a list's accessible told last of its rows.
struct ToldRows {
  std::size_t count = 0;
  std::set<std::size_t> selected;
  int focused = -1;  // the selected row while the list has the focus
  int last = -1;     // the row selected last, and its check box's state (a tick by Space)
  std::optional<bool> checked;
};

// What the widget's accessible answers from: the view, the press, and what was told last. A list's
// rows are made as a screen reader asks for them, one accessible per row number, kept until the
// row goes: a list of 10,000 notices costs only the rows read.
struct AccessibleModel {
  View* view;
  std::function<void()> press;
  AccessibleFacts told;
  std::string name;  // the text get_name hands out
  ToldRows toldRows;
  std::map<std::size_t, AtkObject*> rows;

  AccessibleModel(View& shown, std::function<void()> pressed)
      : view(&shown), press(std::move(pressed)), told(accessibleFacts(shown)) {}
  ~AccessibleModel();
  AccessibleModel(const AccessibleModel&) = delete;
  AccessibleModel& operator=(const AccessibleModel&) = delete;
};

// The model while its window shows. A closed window's widgets are hidden and go at a later turn of
// the loop, and GTK tells a screen reader of their focus as they go: by then what the views show (a
// list's rows) may have gone with the program's controller, so they answer nothing of it.
AccessibleModel* modelOf(AtkObject* accessible) {
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
  GtkWidget* window = widget ? gtk_widget_get_toplevel(widget) : nullptr;
  if (!window || !gtk_widget_is_toplevel(window) || !gtk_widget_get_visible(window)) return nullptr;
  return static_cast<AccessibleModel*>(g_object_get_data(G_OBJECT(widget), "orvel-accessible"));
}

AtkRole atkRoleOf(AccessibleRole role) {
  switch (role) {
    case AccessibleRole::PushButton:
      return ATK_ROLE_PUSH_BUTTON;
    case AccessibleRole::ToggleButton:
      return ATK_ROLE_TOGGLE_BUTTON;
    case AccessibleRole::CheckBox:
      return ATK_ROLE_CHECK_BOX;
    case AccessibleRole::RadioButton:
      return ATK_ROLE_RADIO_BUTTON;
    case AccessibleRole::ComboBox:
      return ATK_ROLE_COMBO_BOX;
    case AccessibleRole::Text:
      return ATK_ROLE_ENTRY;
    case AccessibleRole::PasswordText:
      return ATK_ROLE_PASSWORD_TEXT;
    case AccessibleRole::List:
      return ATK_ROLE_LIST;
    case AccessibleRole::Other:
      break;
  }
  return ATK_ROLE_DRAWING_AREA;
}

bool pressable(const AccessibleFacts& facts) {
  switch (facts.role) {
    case AccessibleRole::PushButton:
    case AccessibleRole::ToggleButton:
    case AccessibleRole::CheckBox:
    case AccessibleRole::RadioButton:
    case AccessibleRole::ComboBox:
      return facts.usable;
    default:
      return false;
  }
}

bool hasModelFocus(const View& view) {
  const Window* window = view.window();
  const View* focused = window ? window->firstResponder() : nullptr;
  return focused && (focused == &view || focused->isDescendantOf(&view));
}

// The table a list's widget shows: the view itself, or the one its scroll view shows.
TableView* tableOf(View& view) {
  if (auto* scroll = dynamic_cast<ScrollView*>(&view))
    return scroll->documentView() ? dynamic_cast<TableView*>(scroll->documentView().get()) : nullptr;
  return dynamic_cast<TableView*>(&view);
}

// The row a screen reader finds in sight: within the part of the table its scroll view shows.
bool rowInSight(View& view, const TableView& table, std::size_t row) {
  if (view.isHiddenOrHasHiddenAncestor()) return false;
  const auto* scroll = dynamic_cast<const ScrollView*>(&view);
  return !scroll || intersects(table.rectOfRow(row), scroll->documentVisibleRect());
}

AtkObject* rowAccessible(AccessibleModel& model, AtkObject* list, std::size_t row);
void forgetRow(AtkObject* row);

}  // namespace

}  // namespace orvel::ui::gtk::detail

// GObject's type macros name C functions at file scope; they stay inside this library (the
// version script exports none of them).
extern "C" {

struct OrvelAccessibleView {
  GtkDrawingArea parent;
};
struct OrvelAccessibleViewClass {
  GtkDrawingAreaClass parent;
};
struct OrvelViewAccessible {
  GtkWidgetAccessible parent;
};
struct OrvelViewAccessibleClass {
  GtkWidgetAccessibleClass parent;
};

// A list's widget, whose accessible has its rows as children.
struct OrvelAccessibleList {
  OrvelAccessibleView parent;
};
struct OrvelAccessibleListClass {
  OrvelAccessibleViewClass parent;
};
struct OrvelListAccessible {
  OrvelViewAccessible parent;
};
struct OrvelListAccessibleClass {
  OrvelViewAccessibleClass parent;
};
// One row of a list: its number; gone once the row left the list (or the list its window).
struct OrvelRowAccessible {
  AtkObject parent;
  gint row;
  gboolean gone;
  gchar* name;
};
struct OrvelRowAccessibleClass {
  AtkObjectClass parent;
};

static void orvel_view_accessible_action_init(AtkActionIface* iface);
static void orvel_list_accessible_selection_init(AtkSelectionIface* iface);
G_DEFINE_TYPE_WITH_CODE(OrvelViewAccessible, orvel_view_accessible, GTK_TYPE_WIDGET_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, orvel_view_accessible_action_init))
G_DEFINE_TYPE(OrvelAccessibleView, orvel_accessible_view, GTK_TYPE_DRAWING_AREA)
G_DEFINE_TYPE_WITH_CODE(OrvelListAccessible, orvel_list_accessible, orvel_view_accessible_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_SELECTION, orvel_list_accessible_selection_init))
G_DEFINE_TYPE(OrvelAccessibleList, orvel_accessible_list, orvel_accessible_view_get_type())
G_DEFINE_TYPE(OrvelRowAccessible, orvel_row_accessible, ATK_TYPE_OBJECT)

static const gchar* orvel_view_accessible_get_name(AtkObject* accessible) {
  using namespace orvel::ui::gtk::detail;
  if (const gchar* given = ATK_OBJECT_CLASS(orvel_view_accessible_parent_class)->get_name(accessible);
      given && *given)
    return given;
  AccessibleModel* model = modelOf(accessible);
  if (!model) return nullptr;
  model->name = orvel::ui::accessibleFacts(*model->view).name;
  return model->name.c_str();
}

static AtkRole orvel_view_accessible_get_role(AtkObject* accessible) {
  using namespace orvel::ui::gtk::detail;
  AccessibleModel* model = modelOf(accessible);
  if (!model) return ATK_ROLE_DRAWING_AREA;
  const orvel::ui::AccessibleFacts facts = orvel::ui::accessibleFacts(*model->view);
  // A view that takes the keys without being a kind of control is a focusable panel.
  if (facts.role == orvel::ui::AccessibleRole::Other && facts.usable) return ATK_ROLE_PANEL;
  return atkRoleOf(facts.role);
}

static AtkStateSet* orvel_view_accessible_ref_state_set(AtkObject* accessible) {
  using namespace orvel::ui::gtk::detail;
  AtkStateSet* states = ATK_OBJECT_CLASS(orvel_view_accessible_parent_class)->ref_state_set(accessible);
  AccessibleModel* model = modelOf(accessible);
  if (!model) return states;
  const orvel::ui::AccessibleFacts facts = orvel::ui::accessibleFacts(*model->view);
  if (facts.usable) atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
  if (hasModelFocus(*model->view)) atk_state_set_add_state(states, ATK_STATE_FOCUSED);
  const orvel::ui::AccessibleRole role = facts.role;
  if (role == orvel::ui::AccessibleRole::CheckBox || role == orvel::ui::AccessibleRole::RadioButton ||
      role == orvel::ui::AccessibleRole::ToggleButton) {
    atk_state_set_add_state(states, ATK_STATE_CHECKABLE);
    if (facts.checked) atk_state_set_add_state(states, ATK_STATE_CHECKED);
  }
  return states;
}

static gint orvel_view_accessible_get_n_actions(AtkAction* action) {
  using namespace orvel::ui::gtk::detail;
  AccessibleModel* model = modelOf(ATK_OBJECT(action));
  return model && pressable(orvel::ui::accessibleFacts(*model->view)) ? 1 : 0;
}

static gboolean orvel_view_accessible_do_action(AtkAction* action, gint index) {
  using namespace orvel::ui::gtk::detail;
  AccessibleModel* model = modelOf(ATK_OBJECT(action));
  if (!model || index != 0 || !pressable(orvel::ui::accessibleFacts(*model->view))) return FALSE;
  // A screen reader's call arrives in the middle of its own message: the press runs once it is
  // answered, as GTK's buttons do theirs.
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(action));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* pressed = static_cast<GtkWidget*>(data);
        // A widget its window let go of in the meantime has no view any more.
        if (!gtk_widget_get_parent(pressed)) return G_SOURCE_REMOVE;
        if (auto* m = static_cast<AccessibleModel*>(g_object_get_data(G_OBJECT(pressed), "orvel-accessible")))
          m->press();
        return G_SOURCE_REMOVE;
      },
      g_object_ref(widget), g_object_unref);
  return TRUE;
}

static const gchar* orvel_view_accessible_get_action_name(AtkAction*, gint index) {
  return index == 0 ? "click" : nullptr;
}

static void orvel_view_accessible_action_init(AtkActionIface* iface) {
  iface->get_n_actions = orvel_view_accessible_get_n_actions;
  iface->do_action = orvel_view_accessible_do_action;
  iface->get_name = orvel_view_accessible_get_action_name;
}

static void orvel_view_accessible_class_init(OrvelViewAccessibleClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_name = orvel_view_accessible_get_name;
  atk->get_role = orvel_view_accessible_get_role;
  atk->ref_state_set = orvel_view_accessible_ref_state_set;
}

static void orvel_view_accessible_init(OrvelViewAccessible*) {}

static void orvel_accessible_view_class_init(OrvelAccessibleViewClass* klass) {
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), orvel_view_accessible_get_type());
}

static void orvel_accessible_view_init(OrvelAccessibleView*) {}

// The list's model and table, null once the widget or its table went.
static orvel::ui::TableView* orvel_list_table(AtkObject* list,
                                              orvel::ui::gtk::detail::AccessibleModel** model) {
  using namespace orvel::ui::gtk::detail;
  *model = list ? modelOf(list) : nullptr;
  return *model ? tableOf(*(*model)->view) : nullptr;
}

static gint orvel_list_accessible_get_n_children(AtkObject* list) {
  orvel::ui::gtk::detail::AccessibleModel* model;
  const orvel::ui::TableView* table = orvel_list_table(list, &model);
  return table ? static_cast<gint>(std::min<std::size_t>(table->numberOfRows(), G_MAXINT)) : 0;
}

static AtkObject* orvel_list_accessible_ref_child(AtkObject* list, gint index) {
  orvel::ui::gtk::detail::AccessibleModel* model;
  const orvel::ui::TableView* table = orvel_list_table(list, &model);
  if (!table || index < 0 || static_cast<std::size_t>(index) >= table->numberOfRows()) return nullptr;
  return ATK_OBJECT(
      g_object_ref(orvel::ui::gtk::detail::rowAccessible(*model, list, static_cast<std::size_t>(index))));
}

static AtkStateSet* orvel_list_accessible_ref_state_set(AtkObject* list) {
  AtkStateSet* states = ATK_OBJECT_CLASS(orvel_list_accessible_parent_class)->ref_state_set(list);
  // A screen reader follows the selected row rather than walking every row.
  atk_state_set_add_state(states, ATK_STATE_MANAGES_DESCENDANTS);
  return states;
}

// The list's selected row of the given place among the selected ones.
static gint orvel_list_selected_at(const orvel::ui::TableView& table, gint index) {
  const auto& selected = table.selectedRowIndexes();
  if (index < 0 || static_cast<std::size_t>(index) >= selected.size()) return -1;
  return static_cast<gint>(*std::next(selected.begin(), index));
}

// A screen reader chooses a row as a person's click would (the delegate may refuse it); the
// binding's observation of the table shows and tells the change.
static gboolean orvel_list_accessible_add_selection(AtkSelection* selection, gint index) {
  orvel::ui::gtk::detail::AccessibleModel* model;
  orvel::ui::TableView* table = orvel_list_table(ATK_OBJECT(selection), &model);
  if (!table || index < 0 || !table->isEnabled()) return FALSE;
  const auto row = static_cast<std::size_t>(index);
  if (table->allowsMultipleSelection() && table->numberOfSelectedRows() > 0) {
    if (row >= table->numberOfRows() ||
        (table->delegate() && !table->delegate()->shouldSelectRow(*table, row)))
      return FALSE;
    table->selectRowIndexes({row}, true);
  } else if (!table->selectRow(row)) {
    return FALSE;
  }
  table->scrollRowToVisible(row);
  return TRUE;
}

static gboolean orvel_list_accessible_remove_selection(AtkSelection* selection, gint index) {
  orvel::ui::gtk::detail::AccessibleModel* model;
  orvel::ui::TableView* table = orvel_list_table(ATK_OBJECT(selection), &model);
  if (!table || !table->isEnabled()) return FALSE;
  const gint row = orvel_list_selected_at(*table, index);
  if (row < 0 || (!table->allowsEmptySelection() && table->numberOfSelectedRows() == 1)) return FALSE;
  std::set<std::size_t> kept = table->selectedRowIndexes();
  kept.erase(static_cast<std::size_t>(row));
  table->selectRowIndexes(kept, false);
  return TRUE;
}

static gboolean orvel_list_accessible_clear_selection(AtkSelection* selection) {
  orvel::ui::gtk::detail::AccessibleModel* model;
  orvel::ui::TableView* table = orvel_list_table(ATK_OBJECT(selection), &model);
  if (!table || !table->isEnabled() || !table->allowsEmptySelection()) return FALSE;
  table->deselectAll();
  return TRUE;
}

static gint orvel_list_accessible_get_selection_count(AtkSelection* selection) {
  orvel::ui::gtk::detail::AccessibleModel* model;
  const orvel::ui::TableView* table = orvel_list_table(ATK_OBJECT(selection), &model);
  return table ? static_cast<gint>(table->numberOfSelectedRows()) : 0;
}

static gboolean orvel_list_accessible_is_child_selected(AtkSelection* selection, gint index) {
  orvel::ui::gtk::detail::AccessibleModel* model;
  const orvel::ui::TableView* table = orvel_list_table(ATK_OBJECT(selection), &model);
  return table && index >= 0 && table->isRowSelected(static_cast<std::size_t>(index));
}

static AtkObject* orvel_list_accessible_ref_selection(AtkSelection* selection, gint index) {
  orvel::ui::gtk::detail::AccessibleModel* model;
  const orvel::ui::TableView* table = orvel_list_table(ATK_OBJECT(selection), &model);
  const gint row = table ? orvel_list_selected_at(*table, index) : -1;
  if (row < 0) return nullptr;
  return ATK_OBJECT(g_object_ref(
      orvel::ui::gtk::detail::rowAccessible(*model, ATK_OBJECT(selection), static_cast<std::size_t>(row))));
}

static void orvel_list_accessible_selection_init(AtkSelectionIface* iface) {
  iface->add_selection = orvel_list_accessible_add_selection;
  iface->remove_selection = orvel_list_accessible_remove_selection;
  iface->clear_selection = orvel_list_accessible_clear_selection;
  iface->get_selection_count = orvel_list_accessible_get_selection_count;
  iface->is_child_selected = orvel_list_accessible_is_child_selected;
  iface->ref_selection = orvel_list_accessible_ref_selection;
}

static void orvel_list_accessible_class_init(OrvelListAccessibleClass* klass) {
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_n_children = orvel_list_accessible_get_n_children;
  atk->ref_child = orvel_list_accessible_ref_child;
  atk->ref_state_set = orvel_list_accessible_ref_state_set;
}

static void orvel_list_accessible_init(OrvelListAccessible*) {}

static void orvel_accessible_list_class_init(OrvelAccessibleListClass* klass) {
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), orvel_list_accessible_get_type());
}

static void orvel_accessible_list_init(OrvelAccessibleList*) {}

// The row's list's model and table while the row is in it; null otherwise.
static orvel::ui::TableView* orvel_row_table(AtkObject* accessible,
                                             orvel::ui::gtk::detail::AccessibleModel** model) {
  auto* row = reinterpret_cast<OrvelRowAccessible*>(accessible);
  orvel::ui::TableView* table =
      row->gone ? nullptr : orvel_list_table(atk_object_get_parent(accessible), model);
  return table && static_cast<std::size_t>(row->row) < table->numberOfRows() ? table : nullptr;
}

static const gchar* orvel_row_accessible_get_name(AtkObject* accessible) {
  auto* row = reinterpret_cast<OrvelRowAccessible*>(accessible);
  orvel::ui::gtk::detail::AccessibleModel* model;
  const orvel::ui::TableView* table = orvel_row_table(accessible, &model);
  g_free(row->name);
  row->name = g_strdup(table ? orvel::ui::rowText(*table, static_cast<std::size_t>(row->row)).c_str() : "");
  return row->name;
}

static gint orvel_row_accessible_get_index_in_parent(AtkObject* accessible) {
  return reinterpret_cast<OrvelRowAccessible*>(accessible)->row;
}

static AtkStateSet* orvel_row_accessible_ref_state_set(AtkObject* accessible) {
  using namespace orvel::ui::gtk::detail;
  AtkStateSet* states = atk_state_set_new();
  AccessibleModel* model;
  const orvel::ui::TableView* table = orvel_row_table(accessible, &model);
  if (!table) {
    atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    return states;
  }
  const auto row = static_cast<std::size_t>(reinterpret_cast<OrvelRowAccessible*>(accessible)->row);
  for (const AtkStateType state : {ATK_STATE_VISIBLE, ATK_STATE_SELECTABLE, ATK_STATE_FOCUSABLE})
    atk_state_set_add_state(states, state);
  if (table->isEnabled()) {
    atk_state_set_add_state(states, ATK_STATE_ENABLED);
    atk_state_set_add_state(states, ATK_STATE_SENSITIVE);
  }
  if (const std::optional<bool> checked = orvel::ui::rowChecked(*table, row)) {
    atk_state_set_add_state(states, ATK_STATE_CHECKABLE);
    if (*checked) atk_state_set_add_state(states, ATK_STATE_CHECKED);
  }
  if (rowInSight(*model->view, *table, row)) atk_state_set_add_state(states, ATK_STATE_SHOWING);
  if (table->isRowSelected(row)) atk_state_set_add_state(states, ATK_STATE_SELECTED);
  if (static_cast<int>(row) == table->selectedRow() && hasModelFocus(*model->view))
    atk_state_set_add_state(states, ATK_STATE_FOCUSED);
  return states;
}

static void orvel_row_accessible_finalize(GObject* object) {
  g_free(reinterpret_cast<OrvelRowAccessible*>(object)->name);
  G_OBJECT_CLASS(orvel_row_accessible_parent_class)->finalize(object);
}

static void orvel_row_accessible_class_init(OrvelRowAccessibleClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = orvel_row_accessible_finalize;
  AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
  atk->get_name = orvel_row_accessible_get_name;
  atk->get_index_in_parent = orvel_row_accessible_get_index_in_parent;
  atk->ref_state_set = orvel_row_accessible_ref_state_set;
}

static void orvel_row_accessible_init(OrvelRowAccessible* row) { ATK_OBJECT(row)->role = ATK_ROLE_LIST_ITEM; }

}  // extern "C"

namespace orvel::ui::gtk::detail {

namespace {

AtkObject* rowAccessible(AccessibleModel& model, AtkObject* list, std::size_t row) {
  AtkObject*& made = model.rows[row];
  if (!made) {
    made = ATK_OBJECT(g_object_new(orvel_row_accessible_get_type(), nullptr));
    reinterpret_cast<OrvelRowAccessible*>(made)->row = static_cast<gint>(row);
    atk_object_set_parent(made, list);
  }
  return made;
}

// A row that left the list: a screen reader holding it finds it defunct.
void forgetRow(AtkObject* row) {
  reinterpret_cast<OrvelRowAccessible*>(row)->gone = TRUE;
  atk_object_notify_state_change(row, ATK_STATE_DEFUNCT, TRUE);
  // The row held its list; the list no longer holds the row.
  atk_object_set_parent(row, nullptr);
  g_object_unref(row);
}

// Tells what changed of a list's rows since last told, as GTK's lists do: rows that went, the
// selected rows' states and the selection, the focused row as the active descendant, the tick of
// the row selected last. The cost is that of the rows told, not of the list's length.
void announceRowChanges(AccessibleModel& model, AtkObject* list) {
  const TableView* table = tableOf(*model.view);
  if (!table) return;
  const std::size_t count = table->numberOfRows();
  const std::set<std::size_t>& selected = table->selectedRowIndexes();
  const int last = table->selectedRow();
  const int focused = hasModelFocus(*model.view) ? last : -1;
  const std::optional<bool> checked =
      last >= 0 ? rowChecked(*table, static_cast<std::size_t>(last)) : std::nullopt;
  ToldRows& told = model.toldRows;
  if (count == told.count && focused == told.focused && selected == told.selected && last == told.last &&
      checked == told.checked)
    return;
  if (count != told.count) {
    for (auto gone = model.rows.lower_bound(count); gone != model.rows.end();) {
      g_signal_emit_by_name(list, "children-changed::remove", static_cast<guint>(gone->first), gone->second);
      forgetRow(gone->second);
      gone = model.rows.erase(gone);
    }
    g_signal_emit_by_name(list, "visible-data-changed");
  }
  // Only rows a screen reader holds are told of; it asks the others when it meets them.
  const auto tellRow = [&](std::size_t row, AtkStateType state, bool on) {
    if (const auto found = model.rows.find(row); found != model.rows.end())
      atk_object_notify_state_change(found->second, state, on);
  };
  if (selected != told.selected) {
    std::vector<std::size_t> left, joined;
    std::set_difference(told.selected.begin(), told.selected.end(), selected.begin(), selected.end(),
                        std::back_inserter(left));
    std::set_difference(selected.begin(), selected.end(), told.selected.begin(), told.selected.end(),
                        std::back_inserter(joined));
    for (const std::size_t row : left) tellRow(row, ATK_STATE_SELECTED, false);
    for (const std::size_t row : joined) tellRow(row, ATK_STATE_SELECTED, true);
    g_signal_emit_by_name(list, "selection-changed");
  }
  if (focused != told.focused) {
    if (told.focused >= 0) tellRow(static_cast<std::size_t>(told.focused), ATK_STATE_FOCUSED, false);
    if (focused >= 0) {
      AtkObject* row = rowAccessible(model, list, static_cast<std::size_t>(focused));
      atk_object_notify_state_change(row, ATK_STATE_FOCUSED, true);
      g_signal_emit_by_name(list, "active-descendant-changed", row);
    }
  }
  if (last == told.last && checked && checked != told.checked)
    tellRow(static_cast<std::size_t>(last), ATK_STATE_CHECKED, *checked);
  told = {count, selected, focused, last, checked};
}

}  // namespace

AccessibleModel::~AccessibleModel() {
  for (const auto& [number, row] : rows) forgetRow(row);
}

GtkWidget* newAccessibleView(View& view, std::function<void()> press) {
  const GType type = tableOf(view) ? orvel_accessible_list_get_type() : orvel_accessible_view_get_type();
  GtkWidget* widget = GTK_WIDGET(g_object_new(type, nullptr));
  g_object_set_data_full(G_OBJECT(widget), "orvel-accessible", new AccessibleModel(view, std::move(press)),
                         [](gpointer data) { delete static_cast<AccessibleModel*>(data); });
  return widget;
}

void announceAccessibleChanges(GtkWidget* widget) {
  auto* model = static_cast<AccessibleModel*>(g_object_get_data(G_OBJECT(widget), "orvel-accessible"));
  if (!model) return;
  if (G_TYPE_CHECK_INSTANCE_TYPE(widget, orvel_accessible_list_get_type()))
    announceRowChanges(*model, gtk_widget_get_accessible(widget));
  const AccessibleFacts now = accessibleFacts(*model->view);
  AccessibleFacts& told = model->told;
  if (now.name == told.name && now.role == told.role && now.checked == told.checked) return;
  AtkObject* accessible = gtk_widget_get_accessible(widget);
  if (now.role != told.role) g_object_notify(G_OBJECT(accessible), "accessible-role");
  if (now.name != told.name) g_object_notify(G_OBJECT(accessible), "accessible-name");
  if (now.checked != told.checked) atk_object_notify_state_change(accessible, ATK_STATE_CHECKED, now.checked);
  told = now;
}

void nameByLabel(WindowMirror& mirror, GtkWidget* widget, const View& view) {
  AtkObject* accessible = gtk_widget_get_accessible(widget);
  const std::string name = accessibleFacts(view).name;
  if (const gchar* shown = atk_object_get_name(accessible); !shown || name != shown)
    atk_object_set_name(accessible, name.c_str());
  const View* labelView = labelOf(view);
  GtkWidget* label = labelView ? mirror.widgetFor(*labelView) : nullptr;
  if (!label) return;
  AtkObject* labeller = gtk_widget_get_accessible(label);
  AtkRelationSet* relations = atk_object_ref_relation_set(accessible);
  const bool linked = atk_relation_set_contains_target(relations, ATK_RELATION_LABELLED_BY, labeller);
  g_object_unref(relations);
  if (linked) return;
  atk_object_add_relationship(accessible, ATK_RELATION_LABELLED_BY, labeller);
  atk_object_add_relationship(labeller, ATK_RELATION_LABEL_FOR, accessible);
}

}  // namespace orvel::ui::gtk::detail
