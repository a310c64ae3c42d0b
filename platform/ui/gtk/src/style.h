// The backend's style: fonts and paddings that make GTK's controls as big as the toolkit's
// padding table says at the layout's scale, and no caret blink, so screenshots are stable.
#pragma once

#include <gtk/gtk.h>

#include "orvel/ui/control_metrics.h"

namespace orvel::ui::gtk::detail {

// Puts the style on the default screen, loaded again when the font resolution changes; once is
// enough, later calls do nothing.
void applyStyle();

// Marks a widget with the style class of its kind ("orvel-label") and control size.
void styleAs(GtkWidget* widget, const char* kindClass, ControlSize size);

// A control's own font, where it is not its size's system font.
void styleFont(GtkWidget* widget, const Font& font, ControlSize size);

}  // namespace orvel::ui::gtk::detail
