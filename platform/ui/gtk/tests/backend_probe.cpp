// A windowed program's start, for the backend-choice test: prints the backend, the arguments left
// to the program and, on the display, "shown" once its window is on the screen.
#include <cstdio>
#include <memory>

#include "orvel/ui/application.h"
#include "orvel/ui/gtk/presenter.h"
#include "orvel/ui/gtk/startup.h"

int main(int argc, char** argv) {
  using namespace orvel::ui;
  Application app;
  const gtk::Backend backend = gtk::startBackend(argc, argv);
  std::printf("%s", backend == gtk::Backend::Gtk ? "gtk" : "headless");
  for (int i = 1; i < argc; ++i) std::printf(" %s", argv[i]);
  if (backend == gtk::Backend::Gtk) {
    gtk::Presenter presenter(app);
    auto window = std::make_shared<Window>(Rect{100, 100, 200, 100});
    window->makeKeyAndOrderFront();
    GtkWidget* shown = presenter.gtkWindowFor(*window);
    if (app.runUntil([&] { return gtk_widget_get_mapped(shown); }, std::chrono::seconds(10)))
      std::printf(" shown");
    window->close();
  }
  std::printf("\n");
  return 0;
}
