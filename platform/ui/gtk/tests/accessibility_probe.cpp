// The sample window of every kind of control, shown with GTK's accessibility bridge on, for the
// test that walks it over the accessibility bus: prints "shown" once the window is on the screen
// and "pressed Reload" for each press of Reload, and runs until its standard input ends.
#include <unistd.h>

#include <cstdio>

#include "accessible_sample.h"
#include "orvel/ui/application.h"
#include "orvel/ui/gtk/presenter.h"
#include "orvel/ui/gtk/startup.h"

int main(int argc, char** argv) {
  using namespace orvel::ui;
  Application app;
  if (gtk::startBackend(argc, argv) != gtk::Backend::Gtk) return 1;
  gtk::Presenter presenter(app);
  gtk::sample::Notices notices;
  auto window = gtk::sample::accessibleSample(notices);
  // A screen reader's press shows on the output.
  static_cast<Button*>(window->contentView()->viewWithTag(3))->setAction([](Object&) {
    std::printf("pressed Reload\n");
    std::fflush(stdout);
  });
  window->makeKeyAndOrderFront();
  GtkWidget* shown = presenter.gtkWindowFor(*window);
  if (!app.runUntil([&] { return gtk_widget_get_mapped(shown); }, std::chrono::seconds(10))) return 1;
  std::printf("shown\n");
  std::fflush(stdout);
  bool ended = false;
  GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
  g_io_add_watch(
      input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
      [](GIOChannel*, GIOCondition, gpointer data) -> gboolean {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) > 0) return G_SOURCE_CONTINUE;
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
      },
      &ended);
  app.runUntil([&] { return ended; }, std::chrono::minutes(2));
  g_io_channel_unref(input);
  window->close();
  return 0;
}
