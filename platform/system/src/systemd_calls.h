// The few calls of libsystemd the library makes (the journal, the login manager), reached through
// the library opened on first use: most programs never ask the login manager and many write no
// line to the journal, and loading libsystemd with the libraries it needs costs every program's
// start about a millisecond.
#pragma once

#include <systemd/sd-journal.h>
#include <systemd/sd-login.h>

namespace orvel::detail {

struct SystemdCalls {
  decltype(&sd_journal_print_with_location) journalPrintWithLocation;
  decltype(&sd_seat_get_active) seatGetActive;
  decltype(&sd_get_sessions) getSessions;
  decltype(&sd_session_get_state) sessionGetState;
  decltype(&sd_session_get_class) sessionGetClass;
  decltype(&sd_session_get_uid) sessionGetUid;
  decltype(&sd_login_monitor_new) loginMonitorNew;
  decltype(&sd_login_monitor_unref) loginMonitorUnref;
  decltype(&sd_login_monitor_get_fd) loginMonitorGetFd;
  decltype(&sd_login_monitor_get_events) loginMonitorGetEvents;
  decltype(&sd_login_monitor_flush) loginMonitorFlush;
};

// The calls, or nullptr where libsystemd cannot be loaded (a caller then acts as on a failed call).
// Loaded once per process; thread-safe.
const SystemdCalls* systemdCalls();

}  // namespace orvel::detail
