// The widget of a view that draws itself, telling a screen reader what GTK's own control would:
// its role, name and states, and a button's press, from the view as it stands (accessibility.h).
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "orvel/ui/gtk/backend.h"
#include "orvel/ui/view.h"

namespace orvel::ui::gtk::detail {

// A drawing area for `view`; `press` is a screen reader's click of a button.
GtkWidget* newAccessibleView(View& view, std::function<void()> press);
// Tells a screen reader what changed since the last call: the name (a list's selected row), the
// role, a check box's state.
void announceAccessibleChanges(GtkWidget* widget);
// Names GTK's own widget of a field or pop-up as accessibleFacts does (by its label), the label's
// widget its labeller.
void nameByLabel(WindowMirror& mirror, GtkWidget* widget, const View& view);

}  // namespace orvel::ui::gtk::detail
