#include "HotPlugAction.h"

#include <linux/close_range.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

#include "orvel/bundle.h"
#include "orvel/host_identity.h"
#include "orvel/paths.h"
#include "orvel/plist.h"
#include "orvel/processes.h"

namespace kavrel {

std::optional<std::string> HostIdentifier() {
    std::optional<orvel::HostIdentifier> host = orvel::hostIdentifier();
    return host ? std::optional(host->text) : std::nullopt;
}

std::optional<std::filesystem::path> HotPlugApplication() {
    std::optional<std::string> host = HostIdentifier();
    std::optional<orvel::paths::UserFolders> folders = orvel::paths::userFolders(::getuid());
    if (!host || !folders) return std::nullopt;
    orvel::PlistResult prefs = orvel::readPlistFile(folders->preferences / "ByHost" /
                                                    ("com.apple.ImageCapture2." + *host + ".plist"));
    const orvel::Value* value = prefs.value ? prefs.value->find("HotPlugActionPath") : nullptr;
    const std::string* path = value ? value->asString() : nullptr;
    if (!path || path->empty() || *path == "No application") return std::nullopt;
    std::error_code error;
    if (std::filesystem::is_directory(*path, error)) {
        std::optional<orvel::Bundle> bundle = orvel::Bundle::open(*path);
        return bundle ? bundle->executablePath() : std::nullopt;
    }
    if (!std::filesystem::is_regular_file(*path, error)) return std::nullopt;
    return std::filesystem::path(*path);
}

namespace {

std::vector<char*> PointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

void OpenHotPlugApplication() {
    std::optional<std::filesystem::path> program = HotPlugApplication();
    if (!program) return;
    // Everything the children use is made before fork: after it, only async-signal-safe calls.
    std::vector<std::string> arguments = {program->string()};
    std::vector<std::string> environment = orvel::ownEnvironment();
    std::vector<char*> argv = PointersTo(arguments);
    std::vector<char*> envp = PointersTo(environment);

    // The application outlives the module and is none of its children: an intermediate child
    // opens a new session, starts it and ends at once, and is reaped here, so neither stays a
    // zombie. A failure to start it is not the open's: the camera is open either way.
    const pid_t intermediate = ::fork();
    if (intermediate < 0) return;
    if (intermediate == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig = 1; sig < NSIG; ++sig)
            if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
        ::setsid();
        const pid_t application = ::fork();
        if (application == 0) {
            syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::_exit(application < 0 ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace kavrel
