/*
 * Switches the filesystem uid, gid and supplementary groups of the calling thread for the lifetime
 * of a scope object, then puts the saved ones back. These ids belong to a thread, so the object
 * must be destroyed on the thread that made it.
 */
#include "orvel/fs_identity.h"

#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace orvel {
namespace {

// setfsuid and setfsgid report no error; they return the previous id either way, so the id in
// force is read back with an invalid id (-1), which changes nothing.
uid_t currentFsUid() { return static_cast<uid_t>(setfsuid(static_cast<uid_t>(-1))); }
gid_t currentFsGid() { return static_cast<gid_t>(setfsgid(static_cast<gid_t>(-1))); }

std::vector<gid_t> threadGroups() {
  // A size of 0 asks for the number of groups without writing any.
  const long count = syscall(SYS_getgroups, 0, nullptr);
  if (count < 0) throw std::system_error(errno, std::system_category(), "getgroups");
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  if (syscall(SYS_getgroups, groups.size(), groups.data()) != count)
    throw std::system_error(errno, std::system_category(), "getgroups");
  return groups;
}

// The raw system call changes this thread alone; the glibc wrapper would change the whole process.
void setThreadGroups(const std::vector<gid_t>& groups) {
  if (syscall(SYS_setgroups, groups.size(), groups.data()) != 0)
    throw std::system_error(errno, std::system_category(), "setgroups");
}

void restore(uid_t uid, gid_t gid, const std::vector<gid_t>& groups) {
  setfsuid(uid);
  setfsgid(gid);
  syscall(SYS_setgroups, groups.size(), groups.data());
}

}  // namespace

FsIdentityScope::FsIdentityScope(const UserAccount& user)
    : previousUid_(currentFsUid()), previousGid_(currentFsGid()), previousGroups_(threadGroups()) {
  // A throw here leaves the thread as it was, since no id has changed yet.
  setThreadGroups(groupsOfUser(user));
  setfsgid(user.gid);
  setfsuid(user.uid);
  if (currentFsGid() != user.gid || currentFsUid() != user.uid) {
    // The destructor does not run after a throwing constructor, so the half-made switch is undone
    // here.
    restore(previousUid_, previousGid_, previousGroups_);
    throw std::system_error(EPERM, std::system_category(), "setfsuid");
  }
}

FsIdentityScope::~FsIdentityScope() { restore(previousUid_, previousGid_, previousGroups_); }

}  // namespace orvel
