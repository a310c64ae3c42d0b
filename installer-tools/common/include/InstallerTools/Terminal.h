// What a person who starts an installer tool by hand is told, and what a program run as root keeps
// out of its process.
#pragma once

#include <string_view>

#include "orvel/log.h"

namespace insttools {

// Logs the line and, unless the log already goes there, writes it on standard error too: a person
// at a terminal (or a menu entry's error capture) sees why nothing happened, not only the journal.
void tellAndLog(orvel::LogLevel level, std::string_view text);

// For a program with windows that runs as root (or set-user): removes the variables through which
// a caller's environment makes the toolkit, GIO or iconv load code from elsewhere (GTK_MODULES,
// GTK_PATH, GIO_EXTRA_MODULES and the like) and the loader's LD_* (which the programs it starts
// would obey). Called first thing in main, before the toolkit starts. Nothing happens for an
// ordinary user.
void dropUserCodeVariables();

}  // namespace insttools
