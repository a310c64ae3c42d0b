#include "systemd_calls.h"

#include <dlfcn.h>

namespace orvel::detail {
namespace {

template <typename Call>
bool resolveSystemdCall(void* library, const char* name, Call& call) {
  call = reinterpret_cast<Call>(dlsym(library, name));
  return call != nullptr;
}

const SystemdCalls* loadSystemd() {
  // Never closed: the calls stay valid for the rest of the process.
  void* library = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  static SystemdCalls calls;
  const bool whole =
      resolveSystemdCall(library, "sd_journal_print_with_location", calls.journalPrintWithLocation) &&
      resolveSystemdCall(library, "sd_seat_get_active", calls.seatGetActive) &&
      resolveSystemdCall(library, "sd_get_sessions", calls.getSessions) &&
      resolveSystemdCall(library, "sd_session_get_state", calls.sessionGetState) &&
      resolveSystemdCall(library, "sd_session_get_class", calls.sessionGetClass) &&
      resolveSystemdCall(library, "sd_session_get_uid", calls.sessionGetUid) &&
      resolveSystemdCall(library, "sd_login_monitor_new", calls.loginMonitorNew) &&
      resolveSystemdCall(library, "sd_login_monitor_unref", calls.loginMonitorUnref) &&
      resolveSystemdCall(library, "sd_login_monitor_get_fd", calls.loginMonitorGetFd) &&
      resolveSystemdCall(library, "sd_login_monitor_get_events", calls.loginMonitorGetEvents) &&
      resolveSystemdCall(library, "sd_login_monitor_flush", calls.loginMonitorFlush);
  return whole ? &calls : nullptr;
}

}  // namespace

const SystemdCalls* systemdCalls() {
  static const SystemdCalls* const calls = loadSystemd();
  return calls;
}

}  // namespace orvel::detail
