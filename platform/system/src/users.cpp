/*
 * Answers who a user is and who sits at the machine. Account look-ups by id and by name share one
 * helper over the passwd database. The console user comes from the login manager, first from the
 * active session on seat0 and then from the list of sessions. loginUser prefers the id the kernel
 * recorded for this process and falls back to the console user.
 */
#include "orvel/users.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>

#include "orvel/small_file.h"
#include "systemd_calls.h"

namespace orvel {
namespace {

// getpw*_r with a buffer that grows until the entry fits.
template <typename Lookup>
std::optional<UserAccount> lookUp(Lookup lookup) {
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::size_t size = suggested > 0 ? static_cast<std::size_t>(suggested) : 1024;
  // ERANGE doubles the buffer, for example from 1024 to 2048, up to 1 MiB. An entry that needs
  // more is reported like an unknown user.
  for (; size <= 1024 * 1024; size *= 2) {
    std::vector<char> buffer(size);
    passwd entry{};
    passwd* result = nullptr;
    const int error = lookup(&entry, buffer.data(), buffer.size(), &result);
    if (error == ERANGE) continue;
    if (error != 0 || result == nullptr) return std::nullopt;
    // The name and folder strings lie in buffer, so the account is built before this pass frees
    // it.
    return UserAccount{entry.pw_uid, entry.pw_gid, entry.pw_name, entry.pw_dir};
  }
  return std::nullopt;
}

// sd_get_sessions hands over a null-terminated array; the caller frees each string and then the
// array itself.
void freeStrings(char** strings) {
  if (strings == nullptr) return;
  for (char** s = strings; *s != nullptr; ++s) std::free(*s);
  std::free(static_cast<void*>(strings));
}

std::optional<uid_t> activeUserOfSession(const detail::SystemdCalls& systemd, const char* session,
                                         bool needUserClass) {
  char* state = nullptr;
  // The result is tested first because a failed call leaves state null, and a string_view must not
  // be built from null.
  bool active = systemd.sessionGetState(session, &state) >= 0 && std::string_view(state) == "active";
  std::free(state);
  if (!active) return std::nullopt;
  if (needUserClass) {
    char* kind = nullptr;
    const bool isUser = systemd.sessionGetClass(session, &kind) >= 0 && std::string_view(kind) == "user";
    std::free(kind);
    if (!isUser) return std::nullopt;
  }
  uid_t uid = 0;
  if (systemd.sessionGetUid(session, &uid) < 0) return std::nullopt;
  return uid;
}

std::optional<uid_t> consoleUid() {
  const detail::SystemdCalls* systemd = detail::systemdCalls();
  if (systemd == nullptr) return std::nullopt;
  // A greeter's session on the seat is no console user.
  char* session = nullptr;
  if (systemd->seatGetActive("seat0", &session, nullptr) >= 0) {
    const auto uid = activeUserOfSession(*systemd, session, true);
    std::free(session);
    if (uid) return uid;
  }
  char** sessions = nullptr;
  const int count = systemd->getSessions(&sessions);
  std::optional<uid_t> found;
  // A failed call gives a negative count, which skips the loop; sessions is then still null, which
  // freeStrings accepts.
  for (int i = 0; i < count && !found; ++i) found = activeUserOfSession(*systemd, sessions[i], true);
  freeStrings(sessions);
  return found;
}

}  // namespace

std::optional<UserAccount> userAccountById(uid_t uid) {
  return lookUp([uid](passwd* entry, char* buffer, std::size_t size, passwd** result) {
    return getpwuid_r(uid, entry, buffer, size, result);
  });
}

std::optional<UserAccount> userAccountByName(std::string_view name) {
  const std::string key(name);
  return lookUp([&key](passwd* entry, char* buffer, std::size_t size, passwd** result) {
    return getpwnam_r(key.c_str(), entry, buffer, size, result);
  });
}

std::vector<gid_t> groupsOfUser(const UserAccount& user) {
  int count = 16;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  // When the array is too small, getgrouplist writes the needed number to count, so a user in 40
  // groups takes a second pass with 40 slots. On success count is the number filled in, and the
  // last resize trims to it.
  while (getgrouplist(user.name.c_str(), user.gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<std::size_t>(count));
  }
  groups.resize(static_cast<std::size_t>(count));
  return groups;
}

std::optional<UserAccount> consoleUser() {
  const auto uid = consoleUid();
  // Root at the console is reported as nobody.
  if (!uid || *uid == 0) return std::nullopt;
  return userAccountById(*uid);
}

// Apart from trailing spaces and newlines the whole text must be a number: "1000\n" gives 1000,
// while "1000x" and "4294967295" give nothing.
std::optional<uid_t> parseLoginUid(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  std::uint32_t uid = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), uid);
  // The kernel writes (uid_t)-1 when no login set the value.
  if (error != std::errc() || end != text.data() + text.size() || text.empty() || uid == UINT32_MAX) {
    return std::nullopt;
  }
  return uid_t(uid);
}

std::optional<UserAccount> loginUser() {
  if (const auto text = readSmallFile("/proc/self/loginuid", 64)) {
    if (const auto uid = parseLoginUid(*text)) {
      if (auto account = userAccountById(*uid)) return account;
    }
  }
  // Also reached when the recorded id is valid but has no account.
  return consoleUser();
}

}  // namespace orvel
