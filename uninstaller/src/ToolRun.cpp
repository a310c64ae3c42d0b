#include "ToolRun.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <system_error>

#include <orvel/log.h>
#include <orvel/processes.h>
#include <orvel/unique_fd.h>

namespace sweeptor {

std::vector<std::string> CleanToolEnvironment() {
    return {"PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", "LANG=C.UTF-8"};
}

ToolOutcome RunTool(const std::string& program, const std::vector<std::string>& arguments,
                    std::optional<std::chrono::milliseconds> limit) {
    struct stat status {};
    if (lstat(program.c_str(), &status) != 0 && errno == ENOENT) return {true, 0};
    orvel::SpawnRequest request;
    request.program = program;
    request.arguments = arguments;
    request.environment = CleanToolEnvironment();
    request.workingFolder = "/";
    pid_t child = -1;
    try {
        child = orvel::spawnProcess(request);
    } catch (const std::system_error& error) {
        orvel::logLine(orvel::LogLevel::Error, program + " did not start: " + error.what());
        return {};
    }
    if (limit) {
        const orvel::UniqueFd pidfd(static_cast<int>(syscall(SYS_pidfd_open, child, 0)));
        pollfd ended{pidfd.get(), POLLIN, 0};
        int ready = 0;
        while (pidfd && (ready = poll(&ended, 1, int(limit->count()))) < 0 && errno == EINTR) {
        }
        if (pidfd && ready == 0) {
            orvel::logLine(orvel::LogLevel::Error, program + " did not end in time: killed");
            syscall(SYS_pidfd_send_signal, pidfd.get(), SIGKILL, nullptr, 0);
        }
    }
    try {
        return {true, orvel::waitForExit(child)};
    } catch (const std::system_error&) {
        return {};
    }
}

}  // namespace sweeptor
