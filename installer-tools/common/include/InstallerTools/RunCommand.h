// Running the command of loginrun and rootrun: a program with its arguments, waited for.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "orvel/users.h"

namespace insttools {

// The status of a command that could not start, as a shell gives it.
inline constexpr int kExitCannotStart = 127;

// Starts command[0] (a path, run as it stands: no shell, no search) with command[1..] as its
// arguments and `environment` ("NAME=value"), as `user` when given (groups, gid and uid), waits
// for it and returns its exit status (128 + the signal for one that was killed). A command that
// cannot start is logged and gives kExitCannotStart.
int runCommand(const std::vector<std::string>& command, const std::optional<orvel::UserAccount>& user,
               const std::vector<std::string>& environment);

// `given` (the caller's environment) as a command run for `user` gets it: the values that name
// an account and its places are the user's own (HOME, USER, LOGNAME, SHELL; XDG_CONFIG_HOME,
// XDG_DATA_HOME, XDG_CACHE_HOME from the user's account; XDG_RUNTIME_DIR and the session bus when
// the user's runtime folder under `runtimeRoot` is the user's and holds one), and none of the
// caller's: its MAIL, XDG_STATE_HOME, and an XAUTHORITY file that is not the user's are dropped.
// Everything else the caller hands over stays.
std::vector<std::string> environmentForUser(const std::vector<std::string>& given,
                                            const orvel::UserAccount& user,
                                            const std::filesystem::path& runtimeRoot = "/run/user");

}  // namespace insttools
