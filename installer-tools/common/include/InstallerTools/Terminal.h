// What a person who starts an installer tool by hand is told, and what a program run as root keeps
// out of its process.
#pragma once

#include <string_view>

#include "orvel/log.h"

namespace insttools {

// Logs the line and, unless the log already goes there, writes it on standard error too: a person
// at a terminal (or a menu entry's error capture) sees why nothing happened, not only the journal.
void tellAndLog(orvel::LogLevel level, std::string_view text);

}  // namespace insttools
