// A process held by its pidfd while it is still the process of an application.
#pragma once

#include <sys/types.h>

#include <optional>

#include <orvel/unique_fd.h>

#include "Borrin/CFBundle.h"

namespace borrin {

// The process's bundle location (device, inode and path).
std::optional<FSRef> BundleLocationOf(pid_t pid);
// A pidfd of the process when, once held, its bundle location is still `location`.
orvel::UniqueFd HoldProcessOf(pid_t pid, const FSRef& location);

}  // namespace borrin
