// An open or save panel shown as the desktop's file chooser (GtkFileChooserDialog): the path a
// person chooses goes through the panel's own checks as if typed into it; a refusal keeps the
// chooser open with the panel's reason.
#pragma once

#include <gtk/gtk.h>

#include "orvel/ui/panels.h"

namespace orvel::ui::gtk::detail {

class FileChooser {
 public:
  // `panelWindow` is the panel's model window, `parent` the GTK window it belongs to (or null).
  FileChooser(Panel& panel, Window& panelWindow, GtkWindow* parent);
  ~FileChooser();
  FileChooser(const FileChooser&) = delete;
  FileChooser& operator=(const FileChooser&) = delete;

  GtkWidget* dialog() const { return dialog_; }

 private:
  static void onResponse(GtkDialog* dialog, gint response, gpointer self);

  Window& panelWindow_;
  GtkWidget* dialog_;
  GtkWidget* error_;  // the panel's reason for refusing the last choice
};

}  // namespace orvel::ui::gtk::detail
