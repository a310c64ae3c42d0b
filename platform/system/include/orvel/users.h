// User accounts from the password database, the user at the console and the user who logged in.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

struct UserAccount {
  uid_t uid = 0;
  gid_t gid = 0;  // primary group
  std::string name;
  std::filesystem::path home;  // as the password database has it (not moved by the paths root)
};

std::optional<UserAccount> userAccountById(uid_t uid);
std::optional<UserAccount> userAccountByName(std::string_view name);

// The user's primary group and every group the group database lists the user in.
std::vector<gid_t> groupsOfUser(const UserAccount& user);

// The user logged in at the console: the user of the active session on seat0 (sd-login). When no
// seat has an active session (a machine without a local display, a container), the fallback is
// the user of the first active session of any class "user" that logind knows; when logind knows
// none, there is no console user. Root is never the console user.
std::optional<UserAccount> consoleUser();

// The audit login uid in the text of /proc/self/loginuid: the user who logged in, kept across sudo
// and pkexec. Nothing for the unset value 4294967295 or text that is no uid.
std::optional<uid_t> parseLoginUid(std::string_view text);

// The user who logged in, also when this process runs as root: the account of the audit login uid,
// else the console user.
std::optional<UserAccount> loginUser();

}  // namespace orvel

#pragma GCC visibility pop
