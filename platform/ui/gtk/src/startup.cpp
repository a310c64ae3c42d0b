/*
 * Chooses the backend at startup: headless on request or when no display opens, otherwise GTK
 * joined to the given run loop.
 */
#include "orvel/ui/gtk/startup.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <string_view>

#include "orvel/log.h"
#include "orvel/ui/gtk/backend.h"

namespace orvel::ui::gtk {

Backend startBackend(int& argc, char**& argv, RunLoop& loop) {
  bool headless = false;
  // argv[argc] stays the null pointer C promises.
  char** kept = std::remove_if(argv + 1, argv + argc, [&](const char* argument) {
    const bool flag = std::string_view(argument) == "--headless";
    headless = headless || flag;
    return flag;
  });
  *kept = nullptr;
  // For "app --headless file", argc becomes 2 and "file" moves to argv[1].
  argc = static_cast<int>(kept - argv);
  if (headless) return Backend::Headless;
  // Unlike gtk_init, this reports failure instead of ending the program.
  if (!gtk_init_check(&argc, &argv)) {
    logLine(LogLevel::Warning, "no display could be opened; the windows are not shown (headless)");
    return Backend::Headless;
  }
  prepareToolkit();
  joinRunLoop(loop);
  return Backend::Gtk;
}

}  // namespace orvel::ui::gtk
