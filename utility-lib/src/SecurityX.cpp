/*
 * Starts programs with root rights, directly when the process already runs as root and otherwise
 * through pkexec, and reports the outcome as an OSStatus. The entry points for files, paths and
 * arrays reduce their input to an argument vector and meet in ExecuteVector, which calls
 * LaunchPrivileged and then either hands the child to the Reaper or waits for it. LaunchPrivileged
 * spawns through StartPrivileged and holds the caller until pkexec has run the program or given
 * up. An authorization reference is checked for null on the way but takes no part in the spawn.
 */
#include "Borrin/SecurityX.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include <orvel/mutex.h>
#include <orvel/processes.h>
#include <orvel/unique_fd.h>
#include <orvel/users.h>

#include "Borrin/FileManager.h"
#include "Borrin/XStringLaunch.h"
#include "Borrin/XStringPath.h"
#include "Privileged.h"

struct borrin::AuthorizationOpaqueRef {};

namespace borrin {

namespace {

constexpr const char* kPkexec = "/usr/bin/pkexec";
// A program may end with these numbers too, so the number alone does not tell a refusal from the
// program's own result; LaunchPrivileged therefore looks at the process name as well.
constexpr int kPkexecNotAuthorized = 127;
constexpr int kPkexecDismissed = 126;

// One thread for the whole process waits on the pidfds of the children handed to it, so none is
// left a zombie; it is stopped and joined when the process exits, and the children go on.
class Reaper {
public:
    static Reaper& instance() {
        static Reaper reaper;
        return reaper;
    }

    // The child must not have been waited for yet, or its number could already name another
    // process; once open, the pidfd stays bound to this one. The thread starts with the first
    // child. The wake-up makes a poll already under way return, so that the new descriptor joins
    // the watched ones.
    void add(pid_t child) {
        orvel::UniqueFd pidfd(static_cast<int>(syscall(SYS_pidfd_open, child, 0)));
        if (!pidfd) return;
        orvel::MutexLock lock(mutex_);
        added_.push_back(std::move(pidfd));
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        Wake();
    }

    ~Reaper() {
        {
            orvel::MutexLock lock(mutex_);
            stopping_ = true;
            Wake();
        }
        // The join must finish before the members are destroyed, because run() still uses the
        // mutex, the list and the wake descriptor.
        if (thread_.joinable()) thread_.join();
    }

private:
    Reaper() : wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (!wake_) throw std::system_error(errno, std::generic_category(), "eventfd");
    }

    void Wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wake_.get(), &one, sizeof one);
    }

    void run() {
        std::vector<orvel::UniqueFd> watched;
        for (;;) {
            {
                // The lock covers the handover alone. Held across the poll, which has no timeout,
                // it would block add() and the destructor until a child ended.
                orvel::MutexLock lock(mutex_);
                if (stopping_) return;
                for (auto& fd : added_) watched.push_back(std::move(fd));
                added_.clear();
            }
            std::vector<pollfd> fds{{wake_.get(), POLLIN, 0}};
            for (const auto& fd : watched) fds.push_back({fd.get(), POLLIN, 0});
            if (poll(fds.data(), fds.size(), -1) < 0) continue;
            std::uint64_t count;
            // Reading sets the counter back to zero, without which the next poll would return at
            // once. The descriptor is nonblocking, so this does not hang when a child, not a
            // wake-up, ended the poll.
            [[maybe_unused]] const ssize_t read = ::read(wake_.get(), &count, sizeof count);
            // fds[0] is the wake descriptor, so fds[i] belongs to watched[i - 1]. Going from the
            // back keeps that true while entries are erased: with children A and B, B leaves
            // watched[1] without moving A at watched[0].
            for (std::size_t i = fds.size(); i-- > 1;) {
                if (!fds[i].revents) continue;
                siginfo_t info{};
                waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(fds[i].fd), &info, WEXITED);
                watched.erase(watched.begin() + static_cast<std::ptrdiff_t>(i - 1));
            }
        }
    }

    orvel::Mutex mutex_;
    std::vector<orvel::UniqueFd> added_ ORVEL_GUARDED_BY(mutex_);
    bool stopping_ ORVEL_GUARDED_BY(mutex_) = false;
    std::thread thread_;
    const orvel::UniqueFd wake_;
};

// A reference made for one call, freed whatever its outcome.
struct ScopedReference {
    // made stays null when the caller gives a reference, so the destructor frees one created here
    // and leaves the caller's alone. made must be declared before reference, which is initialized
    // from it.
    explicit ScopedReference(AuthorizationRef given)
        : made(given ? nullptr : AuthorizationCreateDefault()), reference(given ? given : made) {}
    ~ScopedReference() { AuthorizationFree(made, kAuthorizationFlagDestroyRights); }
    AuthorizationRef made;
    AuthorizationRef reference;
};

std::optional<std::string> PathOf(const FSRef* file) {
    return file ? std::optional<std::string>(file->path) : std::nullopt;
}

}  // namespace

PrivilegedRoute DefaultPrivilegedRoute() { return {kPkexec, geteuid() == 0}; }

// Built from fixed values and root's account, so nothing of the caller's own environment, such as
// its PATH, enters the list.
std::vector<std::string> CleanEnvironment() {
    const auto root = orvel::userAccountById(0);
    return {"PATH=/usr/sbin:/usr/bin:/sbin:/bin",
            "HOME=" + (root ? root->home.string() : std::string("/root")), "USER=root", "LOGNAME=root"};
}

// Resolves the links in the folder part but keeps a link in the last part, so a program that acts
// by the name it is run under still gets that name. The folder must exist; whether the program
// does is left to the spawn.
std::optional<std::string> ProgramPathAsRun(const std::string& program) {
    if (program.empty()) return std::nullopt;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(program, error);
    if (error) return std::nullopt;
    // Resolving the folder as the kernel does, never as text: "a/link/../tool" is the tool beside
    // the link's target, not "a/tool".
    const std::filesystem::path name = absolute.filename();
    if (name.empty() || name == "." || name == "..") {
        const auto whole = std::filesystem::canonical(absolute, error);
        return error ? std::nullopt : std::optional<std::string>(whole.string());
    }
    const auto folder = std::filesystem::canonical(absolute.parent_path(), error);
    if (error) return std::nullopt;
    return (folder / name).string();
}

// Spawns without waiting for polkit's answer. On success the caller has to see that the child is
// waited for and owns the stream; on failure *pipe is not written. A negative kept means that no
// extra descriptor is inherited.
std::optional<pid_t> StartPrivileged(const std::vector<std::string>& argv, std::FILE** pipe,
                                     const PrivilegedRoute& route, int kept) {
    if (argv.empty() || argv[0].empty()) return std::nullopt;
    const auto program = ProgramPathAsRun(argv[0]);
    if (!program) return std::nullopt;
    orvel::UniqueFd ours, theirs;
    if (pipe) {
        int pair[2];
        // The one stream carries both the child's input and its output, which a one-way pipe could
        // not do.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return std::nullopt;
        ours = orvel::UniqueFd(pair[0]);
        theirs = orvel::UniqueFd(pair[1]);
    }
    orvel::SpawnRequest request;
    if (route.direct) {
        request.program = *program;
    } else {
        request.program = route.pkexec;
        // With argv {"/usr/bin/id", "-u"}, pkexec gets both entries as arguments, while the direct
        // route runs /usr/bin/id with "-u" alone; hence the copy below starts at argv[1].
        request.arguments.push_back(*program);
    }
    request.arguments.insert(request.arguments.end(), argv.begin() + 1, argv.end());
    request.environment = CleanEnvironment();
    if (pipe) request.standardInput = request.standardOutput = theirs.get();
    if (kept >= 0) request.inheritedDescriptors.push_back(kept);
    pid_t child;
    try {
        child = orvel::spawnProcess(request);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    if (pipe) {
        std::FILE* stream = fdopen(ours.get(), "r+");
        if (!stream) {
            // The child is already running and the caller will not learn its pid, so the reaper
            // has to collect it.
            ReapWhenEnded(child);
            return std::nullopt;
        }
        // The stream owns the descriptor from here on; left in ours, it would be closed under the
        // stream on return.
        ours.release();
        *pipe = stream;
    }
    return child;
}

// For pkexec, 126 gives canceled and 127 denied, while another status, such as 3, is the program's
// result and counts as success. On the direct route even 127 is the program's own.
OSStatus StatusOfPrivilegedEnd(int exitStatus, const PrivilegedRoute& route) {
    if (route.direct) return errAuthorizationSuccess;
    if (exitStatus == kPkexecDismissed) return errAuthorizationCanceled;
    if (exitStatus == kPkexecNotAuthorized) return errAuthorizationDenied;
    return errAuthorizationSuccess;
}

namespace {

// What the kernel shows of a process: its short name (a zombie keeps the name of the last program
// it executed) and whether it is ending (PF_EXITING is set before its descriptors are closed).
struct ProcessState {
    std::string name;
    bool ending = false;
};

std::optional<ProcessState> StateOf(pid_t pid) {
    constexpr unsigned long kExiting = 0x4;  // PF_EXITING
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const orvel::UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    char text[1024];
    const ssize_t got = file ? read(file.get(), text, sizeof text - 1) : -1;
    if (got <= 0) return std::nullopt;
    text[got] = '\0';
    // The name may itself contain brackets, so it runs from the first opening one to the last
    // closing one: "7 (a) b) S" gives "a) b".
    const char* open = std::strchr(text, '(');
    const char* close = std::strrchr(text, ')');
    if (!open || !close || close < open) return std::nullopt;
    ProcessState state;
    state.name.assign(open + 1, close);
    // After the name: state, ppid, pgrp, session, tty, tpgid, flags.
    char letter = 0;
    unsigned long flags = 0;
    if (std::sscanf(close + 1, " %c %*d %*d %*d %*d %*d %lu", &letter, &flags) != 2) return std::nullopt;
    state.ending = letter == 'Z' || letter == 'X' || (flags & kExiting);
    return state;
}

}  // namespace

// Returns once polkit has answered. On success the child has not been collected, which is left to
// the caller; on a refusal it has been waited for here, the stream is closed and *pipe is not
// written.
PrivilegedLaunch LaunchPrivileged(const std::vector<std::string>& argv, std::FILE** pipe,
                                  const PrivilegedRoute& route) {
    PrivilegedLaunch launch;
    orvel::UniqueFd noticeRead, noticeWrite;
    if (!route.direct) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return launch;
        noticeRead.reset(ends[0]);
        noticeWrite.reset(ends[1]);
    }
    std::FILE* stream = nullptr;
    const auto child =
        StartPrivileged(argv, pipe ? &stream : nullptr, route, noticeWrite ? noticeWrite.get() : -1);
    // This copy of the write end must go before the read below, which would otherwise never reach
    // the end of the pipe.
    noticeWrite.reset();
    if (!child) return launch;
    if (!route.direct) {
        // The notice ends when pkexec executes the program or ends; only then has polkit answered.
        char byte;
        while (read(noticeRead.get(), &byte, 1) < 0 && errno == EINTR) {
        }
        // A child ending then may be pkexec giving up or the program already done: once it has
        // ended, its name tells which. One that is not ending has executed the program.
        const auto state = StateOf(*child);
        if (state && state->ending) {
            siginfo_t info{};
            // WNOWAIT waits for the end but leaves the zombie in place, so its name can still be
            // read and its status is still there for whoever collects it.
            while (waitid(P_PID, static_cast<id_t>(*child), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
            }
            const auto ended = StateOf(*child);
            // The kernel keeps 15 characters of a process name, so the expected name is cut the
            // same way. Another name means that the program was executed and has already finished,
            // which counts as a successful launch.
            if (ended && ended->name == route.pkexec.filename().string().substr(0, 15)) {
                launch.pkexecExit = orvel::waitForExit(*child);
                launch.status =
                    launch.pkexecExit == kPkexecDismissed ? errAuthorizationCanceled : errAuthorizationDenied;
                if (stream) std::fclose(stream);
                return launch;
            }
        }
    }
    if (pipe) *pipe = stream;
    launch.status = errAuthorizationSuccess;
    launch.child = *child;
    return launch;
}

void ReapWhenEnded(pid_t child) { Reaper::instance().add(child); }

AuthorizationRef AuthorizationCreateDefault() { return new (std::nothrow) AuthorizationOpaqueRef; }

OSStatus AuthorizationFree(AuthorizationRef reference, std::uint32_t) {
    delete reference;
    return errAuthorizationSuccess;
}

namespace {

// Starts the vector as AuthorizationExecute does; then `started` decides what becomes of the child.
template <class Started>
OSStatus ExecuteVector(AuthorizationRef reference, std::int32_t count, const char* const* vector,
                       std::FILE** communicationPipe, std::int32_t* exitStatus, Started&& started) {
    try {
        const ScopedReference scoped(reference);
        if (!scoped.reference || !vector || count <= 0) return errSecurityXFailure;
        std::vector<std::string> argv;
        for (std::int32_t i = 0; i < count; ++i) {
            if (!vector[i]) return errSecurityXFailure;
            argv.emplace_back(vector[i]);
        }
        const PrivilegedLaunch launch = LaunchPrivileged(argv, communicationPipe, DefaultPrivilegedRoute());
        if (launch.status != errAuthorizationSuccess) {
            if (exitStatus && launch.pkexecExit >= 0) *exitStatus = launch.pkexecExit;
            return launch.status;
        }
        return started(launch.child);
    } catch (const std::exception&) {
        return errSecurityXFailure;
    }
}

}  // namespace

// Returns while the program may still be running; its exit status goes to the reaper and is not
// reported.
OSStatus AuthorizationExecute(AuthorizationRef reference, std::int32_t count, const char* const* vector,
                              std::FILE** communicationPipe) {
    return ExecuteVector(reference, count, vector, communicationPipe, nullptr, [](pid_t child) {
        ReapWhenEnded(child);
        return errAuthorizationSuccess;
    });
}

// Blocks until the program ends. Success speaks of the launch, not of the program: one that ends
// with 1 gives errAuthorizationSuccess and an *exitStatus of 1.
OSStatus AuthorizationExecuteAndWait(AuthorizationRef reference, std::int32_t count,
                                     const char* const* vector, std::int32_t* exitStatus) {
    return ExecuteVector(reference, count, vector, nullptr, exitStatus, [exitStatus](pid_t child) {
        // Once pkexec has run the program, every status is the program's own.
        const int status = orvel::waitForExit(child);
        if (exitStatus) *exitStatus = status;
        return errAuthorizationSuccess;
    });
}

OSStatus FSAuthorizationExecute(const FSRef* file, AuthorizationRef reference, std::FILE** communicationPipe,
                                bool) {
    const auto path = PathOf(file);
    if (!path) return errSecurityXFailure;
    const char* const vector[] = {path->c_str()};
    return AuthorizationExecute(reference, 1, vector, communicationPipe);
}

OSStatus FSAuthorizationLaunch(const FSRef* file, AuthorizationRef reference, std::FILE** communicationPipe) {
    if (!file) return errSecurityXFailure;
    // A package is a folder and cannot be executed itself, so its bundle's executable is run in
    // its place.
    if (!FSIsPackage(file)) return FSAuthorizationExecute(file, reference, communicationPipe, false);
    FSRef executable;
    if (!FSBundleGetExecutableFSRef(file, &executable)) return errSecurityXFailure;
    return FSAuthorizationExecute(&executable, reference, communicationPipe, false);
}

OSStatus FSLaunchWithAuthorization(const FSRef* file, std::FILE** communicationPipe) {
    return FSAuthorizationLaunch(file, nullptr, communicationPipe);
}

OSStatus FSExecuteWithAuthorization(const FSRef* file, std::FILE** communicationPipe, bool asCFM) {
    return FSAuthorizationExecute(file, nullptr, communicationPipe, asCFM);
}

namespace XStringSecurity {

OSStatus launchWithAuthorization(const std::string& path, std::FILE** communicationPipe,
                                 AuthorizationRef reference) {
    if (!XStringPath::exists(path)) return errSecurityXFailure;
    const auto file = orvel::referenceTo(path);
    if (!file) return errSecurityXFailure;
    return FSAuthorizationLaunch(&*file, reference, communicationPipe);
}

OSStatus executeWithAuthorizationAsCFM(const std::string& path, std::FILE** communicationPipe,
                                       AuthorizationRef reference, bool) {
    if (path.empty()) return errSecurityXFailure;
    const char* const vector[] = {path.c_str()};
    return AuthorizationExecute(reference, 1, vector, communicationPipe);
}

OSStatus launchWithAuthorization(const std::string& path, std::FILE** communicationPipe) {
    return launchWithAuthorization(path, communicationPipe, nullptr);
}

OSStatus executeWithAuthorizationAsCFM(const std::string& path, std::FILE** communicationPipe, bool asCFM) {
    return executeWithAuthorizationAsCFM(path, communicationPipe, nullptr, asCFM);
}

}  // namespace XStringSecurity

namespace XArraySecurity {

OSStatus executeAsAuthorizationArguments(const orvel::Value::Array* vector, std::FILE** communicationPipe,
                                         AuthorizationRef reference) {
    if (!vector || vector->empty()) return errSecurityXFailure;
    // The entries point into the strings of *vector, which outlive the call. One element that is
    // not a string fails the whole call before anything is started.
    std::vector<const char*> entries;
    for (const auto& element : *vector) {
        const std::string* text = element.asString();
        if (!text) return errSecurityXFailure;
        entries.push_back(text->c_str());
    }
    return AuthorizationExecute(reference, static_cast<std::int32_t>(entries.size()), entries.data(),
                                communicationPipe);
}

OSStatus executeAsAuthorizationArguments(const orvel::Value::Array* vector, std::FILE** communicationPipe) {
    return executeAsAuthorizationArguments(vector, communicationPipe, nullptr);
}

}  // namespace XArraySecurity

SecurityAuthorization& SecurityAuthorization::sharedObject() {
    static SecurityAuthorization shared;
    return shared;
}

// Created at first use and still owned by this object, so callers must not free it. If creation
// fails, the next call tries again.
AuthorizationRef SecurityAuthorization::authorizationRef() {
    if (!authorizationRef_) authorizationRef_ = AuthorizationCreateDefault();
    return authorizationRef_;
}

void SecurityAuthorization::setAuthorizationRef(AuthorizationRef reference) {
    // Without this check, setting the current reference again would free it and then keep the
    // dangling pointer.
    if (reference == authorizationRef_) return;
    AuthorizationFree(authorizationRef_, kAuthorizationFlagDestroyRights);
    authorizationRef_ = reference;
}

SecurityAuthorization::~SecurityAuthorization() {
    AuthorizationFree(authorizationRef_, kAuthorizationFlagDestroyRights);
}

}  // namespace borrin
