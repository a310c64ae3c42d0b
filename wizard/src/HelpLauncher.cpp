#include "HelpLauncher.h"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "orvel/processes.h"

namespace lumetra {

namespace {

// A descriptor that becomes readable when the child ends; -1 where the kernel has none.
int pidDescriptor(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

std::string statusReason(int status) {
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

HelpLauncher::HelpLauncher(orvel::RunLoop& loop, std::filesystem::path opener, Failure failed)
    : loop_(loop), opener_(std::move(opener)), failed_(std::move(failed)) {}

HelpLauncher::~HelpLauncher() {
    // Openers still running (a browser it started may keep one) are left to end on their own; the
    // process's end hands them to init, which reaps them.
    for (auto& [pid, watched] : watched_) {
        loop_.removeFdSource(watched.source);
        ::close(watched.pidfd);
    }
}

pid_t HelpLauncher::open(const std::filesystem::path& page) {
    orvel::SpawnRequest request;
    request.program = opener_;
    request.arguments = {page.string()};
    request.environment = orvel::ownEnvironment();
    pid_t pid = -1;
    try {
        pid = orvel::spawnProcess(request);
    } catch (const std::system_error& error) {
        if (failed_) failed_(page, error.code().message());
        return -1;
    }
    const int pidfd = pidDescriptor(pid);
    if (pidfd < 0) {
        // Without a descriptor to watch, the opener is waited for here: it only hands the page on.
        const int status = orvel::waitForExit(pid);
        if (status != 0 && failed_) failed_(page, "exit status " + std::to_string(status));
        return pid;
    }
    Watched& watched = watched_[pid];
    watched.pidfd = pidfd;
    watched.page = page;
    watched.source = loop_.addFdSource(pidfd, POLLIN, [this, pid](short) { ended(pid); });
    return pid;
}

void HelpLauncher::ended(pid_t pid) {
    const auto found = watched_.find(pid);
    if (found == watched_.end()) return;
    int status = 0;
    pid_t reaped = 0;
    do {
        reaped = ::waitpid(pid, &status, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    const int waitError = errno;
    if (reaped == 0) return;  // not ended yet after all
    const std::filesystem::path page = found->second.page;
    loop_.removeFdSource(found->second.source);
    ::close(found->second.pidfd);
    watched_.erase(found);
    const bool failed = reaped < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    if (failed && failed_)
        failed_(page, reaped < 0 ? std::string(std::strerror(waitError)) : statusReason(status));
}

}  // namespace lumetra
