// The application's context menu (Application::popUpContextMenu) as a GtkMenu popped up at its
// point of a mirrored window; a chosen item performs as the driver's chooseContextMenuItem does.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "menu_bar.h"
#include "orvel/ui/application.h"
#include "orvel/ui/gtk/backend.h"

namespace orvel::ui::gtk::detail {

class ContextMenuPopup {
 public:
  ContextMenuPopup(Application& app, const Application::ContextMenu& shown, const WindowMirror& mirror);
  ~ContextMenuPopup();
  ContextMenuPopup(const ContextMenuPopup&) = delete;
  ContextMenuPopup& operator=(const ContextMenuPopup&) = delete;

  GtkWidget* menu() const { return menu_; }
  const std::shared_ptr<Menu>& model() const { return model_; }
  void popDown();

 private:
  static void onDeactivate(GtkMenuShell*, gpointer data);

  Application& app_;
  std::shared_ptr<Menu> model_;
  GtkAccelGroup* accelerators_;
  Menu empty_;
  MenuBar items_;
  GtkWidget* menu_;
};

}  // namespace orvel::ui::gtk::detail
