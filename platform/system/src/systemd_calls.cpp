/*
 * Opens libsystemd at run time and fills a table of function pointers from it, once per process
 * and with either the whole table or nothing as the result.
 */
#include "systemd_calls.h"

#include "orvel/library_calls.h"

namespace orvel::detail {
namespace {

const SystemdCalls* loadSystemd() {
  void* library = openLibraryForGood("libsystemd.so.0");
  if (library == nullptr) return nullptr;
  static SystemdCalls calls;
  // The chain stops at the first name that does not resolve. A partly filled table is not handed
  // out, so callers can use its pointers without testing each one.
  const bool whole = resolveCall(library, "sd_journal_print_with_location", calls.journalPrintWithLocation) &&
                     resolveCall(library, "sd_seat_get_active", calls.seatGetActive) &&
                     resolveCall(library, "sd_get_sessions", calls.getSessions) &&
                     resolveCall(library, "sd_session_get_state", calls.sessionGetState) &&
                     resolveCall(library, "sd_session_get_class", calls.sessionGetClass) &&
                     resolveCall(library, "sd_session_get_uid", calls.sessionGetUid) &&
                     resolveCall(library, "sd_login_monitor_new", calls.loginMonitorNew) &&
                     resolveCall(library, "sd_login_monitor_unref", calls.loginMonitorUnref) &&
                     resolveCall(library, "sd_login_monitor_get_fd", calls.loginMonitorGetFd) &&
                     resolveCall(library, "sd_login_monitor_get_events", calls.loginMonitorGetEvents) &&
                     resolveCall(library, "sd_login_monitor_flush", calls.loginMonitorFlush);
  return whole ? &calls : nullptr;
}

}  // namespace

const SystemdCalls* systemdCalls() {
  // The language runs this initialisation once even when several threads arrive together. A
  // nullptr is kept as well, so a failed load is not tried again.
  static const SystemdCalls* const calls = loadSystemd();
  return calls;
}

}  // namespace orvel::detail
