// The user whose Image Capture preferences the library edits.
#pragma once

#include <sys/types.h>

#include <optional>

#include "orvel/users.h"

namespace trlaunch {

// Root acts for the login user (`loginUid` when given, else the audit login uid, else the console
// user); anyone else for themselves. Nothing when root finds no such user.
std::optional<orvel::UserAccount> LaunchUser(std::optional<uid_t> loginUid = std::nullopt);

}  // namespace trlaunch
