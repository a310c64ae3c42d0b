// The run of a program that shows a window for a screen reader's test (screen_reader.h) to walk:
// "shown" on its standard output once the window is on the screen, then the window's life until
// the standard input ends (the test let it go).
#pragma once

#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "orvel/ui/application.h"

namespace orvel::ui::gtk::support {

// False when the window never showed.
inline bool showUntilInputEnds(Application& app, GtkWidget* window) {
  if (!app.runUntil([&] { return gtk_widget_get_mapped(window); }, std::chrono::seconds(10))) return false;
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
  return true;
}

}  // namespace orvel::ui::gtk::support
