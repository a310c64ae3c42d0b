#include "accessible_view.h"

#include <gtk/gtk-a11y.h>

#include <memory>
#include <string>

#include "orvel/ui/accessibility.h"
#include "orvel/ui/window.h"

namespace orvel::ui::gtk::detail {

namespace {

// What the widget's accessible answers from: the view, the press, and what was told last.
struct AccessibleModel {
  View* view;
  std::function<void()> press;
  AccessibleFacts told;
  std::string name;  // the text get_name hands out
};

AccessibleModel* modelOf(AtkObject* accessible) {
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
  return widget ? static_cast<AccessibleModel*>(g_object_get_data(G_OBJECT(widget), "orvel-accessible"))
                : nullptr;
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

static void orvel_view_accessible_action_init(AtkActionIface* iface);
G_DEFINE_TYPE_WITH_CODE(OrvelViewAccessible, orvel_view_accessible, GTK_TYPE_WIDGET_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, orvel_view_accessible_action_init))
G_DEFINE_TYPE(OrvelAccessibleView, orvel_accessible_view, GTK_TYPE_DRAWING_AREA)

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

}  // extern "C"

namespace orvel::ui::gtk::detail {

GtkWidget* newAccessibleView(View& view, std::function<void()> press) {
  GtkWidget* widget = GTK_WIDGET(g_object_new(orvel_accessible_view_get_type(), nullptr));
  g_object_set_data_full(G_OBJECT(widget), "orvel-accessible",
                         new AccessibleModel{&view, std::move(press), accessibleFacts(view), {}},
                         [](gpointer data) { delete static_cast<AccessibleModel*>(data); });
  return widget;
}

void announceAccessibleChanges(GtkWidget* widget) {
  auto* model = static_cast<AccessibleModel*>(g_object_get_data(G_OBJECT(widget), "orvel-accessible"));
  if (!model) return;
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
