// Whether a module's files could have been written by someone other than the trusted owner: as root
// a module's folder, its description, its tools and every folder above it must be root's and open to
// no one else's writing, or its tools and paths would run and go on a stranger's word.
#pragma once

#include <sys/types.h>

#include <string>

namespace sweeptor {

// The folders from "/" down to the path's parent: each owned by root or `owner`, not writable by
// group or others unless sticky (as /tmp). The path is normalised.
bool AncestorsTrusted(const std::string& normalised, uid_t owner, std::string* error = nullptr);

// The item itself (never followed): a folder or regular file owned by root or `owner`, not writable
// by group or others. A missing item counts as trusted when `mayBeMissing`.
bool ItemTrusted(const std::string& path, uid_t owner, bool mayBeMissing, std::string* error = nullptr);

}  // namespace sweeptor
