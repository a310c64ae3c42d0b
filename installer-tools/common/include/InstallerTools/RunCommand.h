// Running the command of loginrun and rootrun: a program with its arguments, waited for.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "orvel/users.h"

namespace insttools {

// The status of a command that could not start, as a shell gives it.
inline constexpr int kExitCannotStart = 127;

// Starts command[0] (a path, run as it stands: no shell, no search) with command[1..] as its
// arguments, as `user` when given (groups, gid and uid), waits for it and returns its exit status
// (128 + the signal for one that was killed). A command that cannot start is logged and gives
// kExitCannotStart.
int runCommand(const std::vector<std::string>& command, const std::optional<orvel::UserAccount>& user);

}  // namespace insttools
