/*
 * Lists processes from /proc, builds environments, and starts and reaps child programs.
 * spawnProcess prepares whatever needs memory and then forks; the child either becomes the program
 * or sends its errno back through a pipe, so that a failed start throws in the parent. A pid it
 * returns must be reaped once, by waitForExit or by a ChildExitWatch, which calls waitForExit from
 * its run loop when the child ends.
 */
#include "orvel/processes.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <set>
#include <system_error>

namespace orvel {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view deletedMark = " (deleted)";

// The Uid line holds the real, effective, saved and file system ids in that order, so the first
// number is the real one. A process that has ended meanwhile gives no value.
std::optional<uid_t> realUidOf(const fs::path& processFolder) {
  std::ifstream status(processFolder / "status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Uid:", 0) != 0) continue;
    const auto start = line.find_first_of("0123456789");
    if (start == std::string::npos) return std::nullopt;
    uid_t uid = 0;
    const auto [end, error] = std::from_chars(line.data() + start, line.data() + line.size(), uid);
    if (error != std::errc()) return std::nullopt;
    return uid;
  }
  return std::nullopt;
}

std::optional<ProcessInfo> readProcess(const fs::directory_entry& entry) {
  const std::string folderName = entry.path().filename().string();
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(folderName.data(), folderName.data() + folderName.size(), pid);
  // The whole name must be a number: 1234 is a process, while self and 12x are not.
  if (error != std::errc() || end != folderName.data() + folderName.size()) return std::nullopt;
  std::error_code linkError;
  std::string exe = fs::read_symlink(entry.path() / "exe", linkError).string();
  if (linkError || exe.empty()) return std::nullopt;  // kernel threads, other users' processes
  // A program replaced on disk since it started is still that program.
  if (exe.size() > deletedMark.size() &&
      exe.compare(exe.size() - deletedMark.size(), deletedMark.size(), deletedMark) == 0)
    exe.resize(exe.size() - deletedMark.size());
  const auto uid = realUidOf(entry.path());
  if (!uid) return std::nullopt;
  ProcessInfo info{pid, *uid, exe, {}};
  // If the process ends before this read, it is still listed, with an empty name.
  std::ifstream comm(entry.path() / "comm");
  std::getline(comm, info.name);
  return info;
}

// The pointers lead into the strings' own storage, so the vector must outlive them and stay
// unchanged. execve needs the closing null.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Tells the parent why the child could not become the program and ends it.
[[noreturn]] void failInChild(int reportFd, int error) {
  (void)!write(reportFd, &error, sizeof error);
  // Unlike exit, this runs none of the exit handlers copied from the parent and does not flush its
  // copied output buffers a second time.
  _exit(127);
}

// Runs in the child between fork and exec: system calls only, no allocation, no locks.
[[noreturn]] void becomeChild(const SpawnRequest& request, const std::vector<gid_t>& groups, char** argv,
                              char** envp, int reportFd, pid_t starter) {
  // Blocked and ignored signals both survive exec, so without these resets the program would start
  // with the starter's choices.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
  }
  // Raw calls: they change this (only) thread's credentials, which is the whole child.
  if (request.user) {
    // The order matters: once the user id is given up, the groups can no longer be changed.
    // Setting the real, effective and saved ids together leaves no old id to return to.
    if (syscall(SYS_setgroups, groups.size(), groups.data()) != 0 ||
        syscall(SYS_setresgid, request.user->gid, request.user->gid, request.user->gid) != 0 ||
        syscall(SYS_setresuid, request.user->uid, request.user->uid, request.user->uid) != 0)
      failInChild(reportFd, errno);
  }
  // After the credentials change, which clears it. A starter that ended before the signal was set
  // is caught by the parent check right after it.
  if (request.endsWithStarter) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) failInChild(reportFd, errno);
    if (getppid() != starter) failInChild(reportFd, ESRCH);
  }
  // A program started for the user outlives its starter and its terminal: no hang-up reaches it.
  if (request.newSession && setsid() < 0) failInChild(reportFd, errno);
  // A source among the standard three is the caller's descriptor: it is copied above them first, so
  // that placing an earlier one does not replace it.
  int sources[] = {request.standardInput, request.standardOutput, request.standardError};
  // With output from 2 and error from 1, placing 2 on 1 at once would lose the old 1 before it
  // reached 2.
  for (int& source : sources) {
    if (source >= 0 && source <= STDERR_FILENO &&
        (source = fcntl(source, F_DUPFD_CLOEXEC, STDERR_FILENO + 1)) < 0)
      failInChild(reportFd, errno);
  }
  for (int target = STDIN_FILENO; target <= STDERR_FILENO; ++target) {
    // Each source given is meant to lie above 2 by now, so dup2 makes a real copy, which does not
    // carry close-on-exec. A negative source leaves the starter's descriptor in place.
    if (sources[target] >= 0 && dup2(sources[target], target) < 0) failInChild(reportFd, errno);
  }
  if (!request.workingFolder.empty() && chdir(request.workingFolder.c_str()) != 0)
    failInChild(reportFd, errno);
  // Marking instead of closing keeps the report pipe usable until exec succeeds. It comes before
  // the loop below, which takes the mark off again for the descriptors to be inherited.
  syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
  for (const int kept : request.inheritedDescriptors)
    if (kept > STDERR_FILENO && fcntl(kept, F_SETFD, 0) != 0) failInChild(reportFd, errno);
  execve(request.program.c_str(), argv, envp);
  // Reached only if execve failed, as it does not return otherwise.
  failInChild(reportFd, errno);
}

}  // namespace

std::vector<ProcessInfo> listProcesses() {
  std::vector<ProcessInfo> processes;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    if (auto info = readProcess(entry)) processes.push_back(std::move(*info));
  }
  return processes;
}

std::vector<ProcessInfo> findProcesses(const fs::path& executable, std::optional<uid_t> uid) {
  std::error_code error;
  // The links in /proc show resolved paths, so the wanted one is resolved too. The weak form also
  // accepts a file that no longer exists, whose processes may still run.
  const fs::path wanted = fs::weakly_canonical(executable, error);
  std::vector<ProcessInfo> found;
  if (error) return found;
  for (auto& process : listProcesses()) {
    if (process.executable == wanted && (!uid || process.uid == *uid)) found.push_back(std::move(process));
  }
  return found;
}

fs::path ownExecutable() {
  std::error_code error;
  fs::path executable = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : executable;
}

std::optional<fs::path> programOnPath(const std::string& name) {
  if (name.empty()) return std::nullopt;
  // A name with a slash is returned as given, without a search or a check that it can be run.
  if (name.find('/') != std::string::npos) return fs::path(name);
  const char* path = getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const std::size_t end = folders.find(':');
    // An empty entry is the current folder, as the shell reads it.
    const std::string_view folder = folders.substr(0, end);
    const fs::path candidate = fs::path(folder.empty() ? "." : std::string(folder)) / name;
    std::error_code error;
    if (fs::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string_view::npos) return std::nullopt;
    folders.remove_prefix(end + 1);
  }
}

std::vector<std::string> ownEnvironment() {
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    environment.emplace_back(*entry);
  return environment;
}

std::vector<std::string> ownEnvironmentWith(const std::vector<std::string>& settings,
                                            const std::vector<std::string>& removed) {
  std::set<std::string, std::less<>> dropped(removed.begin(), removed.end());
  // Only the part before the equals sign counts, so a setting A=1 drops an inherited A=0. The
  // settings are appended afterwards as they are, even if their name is also in removed.
  for (const std::string& setting : settings) dropped.insert(setting.substr(0, setting.find('=')));
  std::vector<std::string> environment;
  for (std::string& entry : ownEnvironment())
    if (!dropped.contains(std::string_view(entry).substr(0, entry.find('='))))
      environment.push_back(std::move(entry));
  environment.insert(environment.end(), settings.begin(), settings.end());
  return environment;
}

pid_t spawnProcess(const SpawnRequest& request) {
  std::vector<std::string> argvStrings{request.program.string()};
  argvStrings.insert(argvStrings.end(), request.arguments.begin(), request.arguments.end());
  // This is the child's whole environment: nothing of the starter's own is added, and an empty
  // list stays empty.
  std::vector<std::string> envStrings = request.environment;
  std::vector<char*> argv = pointersTo(argvStrings);
  std::vector<char*> envp = pointersTo(envStrings);
  std::vector<gid_t> groups;
  // Looked up before the fork because building the list allocates memory, which the child must not
  // do.
  if (request.user) groups = groupsOfUser(*request.user);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) throw std::system_error(errno, std::system_category(), "pipe");
  const pid_t starter = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    const int error = errno;
    close(report[0]);
    close(report[1]);
    throw std::system_error(error, std::system_category(), "fork");
  }
  if (pid == 0) becomeChild(request, groups, argv.data(), envp.data(), report[1], starter);
  // While the parent held this end open, the read below would never see the end of the pipe.
  close(report[1]);
  int childError = 0;
  ssize_t got;
  // A successful exec closes the child's end, so zero bytes mean that the program started. A whole
  // int is the errno of the step that failed.
  do {
    got = read(report[0], &childError, sizeof childError);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == sizeof childError) {
    // The failed child is reaped here, since the caller never learns its pid.
    waitForExit(pid);
    throw std::system_error(childError, std::system_category(), "start " + request.program.string());
  }
  return pid;
}

int waitForExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::system_error(errno, std::system_category(), "waitpid");
  }
  // Follows the shell's convention: a child killed by signal 9 gives 137, which an ordinary exit
  // with 137 gives as well.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

int runProcess(const SpawnRequest& request) { return waitForExit(spawnProcess(request)); }

ChildExitWatch::ChildExitWatch(RunLoop& loop, pid_t child, std::function<void(int status)> ended)
    : loop_(loop), pidfd_(static_cast<int>(syscall(SYS_pidfd_open, child, 0))) {
  if (!pidfd_) throw std::system_error(errno, std::system_category(), "pidfd_open");
  source_ = loop_.addFdSource(pidfd_.get(), POLLIN, [this, child, ended = std::move(ended)](short) {
    // Readable once the child has ended; it is ours to reap.
    loop_.removeFdSource(source_);
    // Nothing of the watch is used after this call.
    ended(waitForExit(child));
  });
}

// Does nothing if the source has already gone, as ids are not used twice. If the child still runs,
// ended is not called and reaping is left to others.
ChildExitWatch::~ChildExitWatch() { loop_.removeFdSource(source_); }

}  // namespace orvel
