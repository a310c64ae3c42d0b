// The process list and starting programs.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "orvel/run_loop.h"
#include "orvel/unique_fd.h"
#include "orvel/users.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

struct ProcessInfo {
  pid_t pid = 0;
  uid_t uid = 0;                     // real user id
  std::filesystem::path executable;  // what /proc/<pid>/exe names
  std::string name;                  // the kernel's short name (at most 15 characters)
};

// Every process whose executable this process may read (as root: all of them).
std::vector<ProcessInfo> listProcesses();

// The processes running the program at `executable` (compared as a whole path after resolving
// links; an executable replaced on disk since it started still counts), optionally only those of
// one user. A program of the same name elsewhere does not match.
std::vector<ProcessInfo> findProcesses(const std::filesystem::path& executable,
                                       std::optional<uid_t> uid = std::nullopt);

// This process's executable, from /proc/self/exe (never from argv or the environment); empty where
// that cannot be read.
std::filesystem::path ownExecutable();

struct SpawnRequest {
  std::filesystem::path program;         // run as it is: no search along PATH, no shell
  std::vector<std::string> arguments;    // argv[1..]; argv[0] is the program's path
  std::vector<std::string> environment;  // the child's whole environment, "NAME=value"
  std::optional<UserAccount> user;       // run as this user (root only): groups, gid, uid
  std::filesystem::path workingFolder;   // empty: the caller's
  // The standard descriptors below may be given as sources too: 1 is the caller's output, whatever
  // the child's descriptor 1 becomes.
  int standardOutput = -1;  // a descriptor the child writes its output to; -1: the caller's
  int standardError = -1;   // the same for its error output
  bool newSession = false;  // the child leads a session of its own (setsid)
  // The child is killed when the thread that started it ends, and so when the starting process ends
  // in any way (a test that aborts leaves no helper behind). Only for a starter whose thread lives
  // as long as the child should.
  bool endsWithStarter = false;
  int standardInput = -1;  // a descriptor the child reads its input from; -1: the caller's
  // Descriptors the child keeps at their numbers; every other one above the standard three is closed.
  std::vector<int> inheritedDescriptors = {};
};

// The program a command names, as a shell finds it: a name holding '/' is that path as it stands,
// any other the first executable regular file of that name along this process's PATH. Nothing
// for an empty name or one found nowhere.
std::optional<std::filesystem::path> programOnPath(const std::string& name);

// This process's environment as "NAME=value" texts, for a child that gets it unchanged.
std::vector<std::string> ownEnvironment();

// This process's environment with each of `settings` ("NAME=value") in place of that name's own
// value (a child sees the first of two alike names, so a setting added after would be lost) and
// without the names in `removed`.
std::vector<std::string> ownEnvironmentWith(const std::vector<std::string>& settings,
                                            const std::vector<std::string>& removed = {});

// Starts the program and returns its pid. Failure to start it (including a failing exec in the
// child) throws std::system_error with the reason.
pid_t spawnProcess(const SpawnRequest& request);

// Waits for a child started by spawnProcess; the exit status, or 128 + the signal number.
int waitForExit(pid_t pid);

// spawnProcess and waitForExit.
int runProcess(const SpawnRequest& request);

// Hears a child of this process end on a run loop (through a pidfd, so nothing polls): the child
// is reaped and `ended` gets its status as waitForExit gives it. Removed from the loop when
// destroyed; a child whose end was not heard by then stays unreaped for a later waitForExit.
class ChildExitWatch {
 public:
  // Throws std::system_error when the child cannot be watched (no such child).
  ChildExitWatch(RunLoop& loop, pid_t child, std::function<void(int status)> ended);
  ~ChildExitWatch();
  ChildExitWatch(const ChildExitWatch&) = delete;
  ChildExitWatch& operator=(const ChildExitWatch&) = delete;

 private:
  RunLoop& loop_;
  UniqueFd pidfd_;
  RunLoop::SourceId source_ = 0;
};

}  // namespace orvel

#pragma GCC visibility pop
