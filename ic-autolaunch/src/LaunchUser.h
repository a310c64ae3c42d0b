// The user whose Image Capture preferences the library edits.
#pragma once

#include <sys/types.h>

#include <optional>

#include "orvel/users.h"

namespace trlaunch {

// Root acts for the login user (the audit login uid, else the console user); anyone else for
// themselves. Nothing when root finds no such user.
std::optional<orvel::UserAccount> LaunchUser();

// Tests name the login user instead of the audit and the sessions.
void SetLoginUserForTesting(std::optional<uid_t> uid);

}  // namespace trlaunch
