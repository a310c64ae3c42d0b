// Bringing another application's front window forward on the user's X display.
#pragma once

#include <sys/types.h>

namespace sologuard {

// Asks the window manager, once, to activate the topmost window whose _NET_WM_PID is `pid`: a
// _NET_ACTIVE_WINDOW request as a pager sends it, carrying a timestamp the X server has just
// given, so that no focus-stealing rule weighs it against older user input. False when there is
// no display, no window manager or no window of the process.
bool activateFrontWindowOf(pid_t pid);

}  // namespace sologuard
