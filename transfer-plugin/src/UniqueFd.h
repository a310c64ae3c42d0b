// The plug-in's name for the base's owned file descriptor.
#pragma once

#include <orvel/unique_fd.h>

namespace ovt {

using UniqueFd = orvel::UniqueFd;

}  // namespace ovt
