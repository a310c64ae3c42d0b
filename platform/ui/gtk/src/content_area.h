// The area of a mirrored window that holds its views: a GtkFixed exactly as big as the model's
// content, whatever the natural sizes of the widgets in it (a long text's, an entry's), so the
// window is the model's size.
#pragma once

#include <gtk/gtk.h>

namespace orvel::ui::gtk::detail {

GtkWidget* newContentArea(int width, int height);
// A new size, when the model's content size changed.
void resizeContentArea(GtkWidget* area, int width, int height);

}  // namespace orvel::ui::gtk::detail
