// A library the suite opens on first use rather than at every program's start (libsystemd,
// libxml2), and the calls taken from it.
#pragma once

#include <dlfcn.h>

namespace orvel {

// Opens the library `soname` for the rest of the process (never closed, so that the calls taken
// from it stay valid), or null where it cannot be loaded.
inline void* openLibraryForGood(const char* soname) { return dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

// Sets `call` to the library's function `name`; false where the library has none.
template <typename Call>
bool resolveCall(void* library, const char* name, Call& call) {
  call = reinterpret_cast<Call>(dlsym(library, name));
  return call != nullptr;
}

}  // namespace orvel
