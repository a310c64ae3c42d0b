// The sample window of every kind of control, shown with GTK's accessibility bridge on, for the
// test that walks it over the accessibility bus: prints "shown" once the window is on the screen
// and "pressed Reload" for each press of Reload, and runs until its standard input ends.
#include <cstdio>

#include "accessible_sample.h"
#include "orvel/ui/application.h"
#include "orvel/ui/gtk/presenter.h"
#include "orvel/ui/gtk/startup.h"
#include "screen_reader_probe.h"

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
  if (!gtk::support::showUntilInputEnds(app, presenter.gtkWindowFor(*window))) return 1;
  window->close();
  return 0;
}
