// Acting on the file system as another user, on the calling thread only.
#pragma once

#include <sys/types.h>

#include <vector>

#include "orvel/users.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

// While it lives, the calling thread's file-system identity is the user's: its fs uid, fs gid and
// supplementary groups. Files the thread creates belong to the user, and access checks on paths
// are made as the user (a root thread loses its override of permissions). Other threads of the
// process keep their identity, and the effective uid (signals, process limits) does not change.
//
// The switch uses the raw setfsuid, setfsgid and setgroups system calls, which act on the
// calling thread alone; glibc's setgroups() would instead change every thread of the process.
// It needs the right to change ids (root). The constructor throws std::system_error when the
// switch cannot be made; the destructor restores the thread's previous identity.
class FsIdentityScope {
 public:
  explicit FsIdentityScope(const UserAccount& user);
  ~FsIdentityScope();
  FsIdentityScope(const FsIdentityScope&) = delete;
  FsIdentityScope& operator=(const FsIdentityScope&) = delete;

 private:
  uid_t previousUid_;
  gid_t previousGid_;
  std::vector<gid_t> previousGroups_;
};

}  // namespace orvel

#pragma GCC visibility pop
