// Keeps a caller's code out of a program with windows that runs as root.
#pragma once

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

// For a program with windows that runs as root (or set-user): removes the variables through which
// a caller's environment makes the toolkit, GIO or iconv load code from elsewhere (GTK_MODULES,
// GTK_PATH, GIO_EXTRA_MODULES and the like) and the loader's LD_* (which the programs it starts
// would obey). Called first thing in main, before the toolkit starts. Nothing happens for an
// ordinary user.
void dropUserCodeVariables();

}  // namespace orvel

#pragma GCC visibility pop
