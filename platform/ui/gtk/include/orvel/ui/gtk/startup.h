// The choice a windowed program makes at start: its windows on the display through GTK, or headless.
#pragma once

#include "orvel/run_loop.h"

#pragma GCC visibility push(default)

namespace orvel::ui::gtk {

enum class Backend { Gtk, Headless };

// Takes "--headless" off the command line; without it, opens the display (gtk_init_check, which
// also takes GTK's own options such as --display). Headless when asked, or when no display opens
// (said in the log). On the display the backend's style and measured padding table are put in
// place and GLib joins `loop`; the program then shows its windows with a Presenter.
Backend startBackend(int& argc, char**& argv, RunLoop& loop = RunLoop::main());

}  // namespace orvel::ui::gtk

#pragma GCC visibility pop
