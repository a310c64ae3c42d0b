// The user the installer works for: the one who logged in, also when the installer runs as root.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string_view>

#include "orvel/users.h"

namespace insttools {

// The audit login uid of /proc/self/loginuid text (kept across sudo and pkexec); nothing for the
// unset value 4294967295 or text that is no uid.
std::optional<uid_t> parseLoginUid(std::string_view text);

// The login user: the account of this process's audit login uid, else the console user.
std::optional<orvel::UserAccount> loginUser();

}  // namespace insttools
