/*
 * Runs one tool as a child in its own session and reports whether it ran, its exit status and
 * whether it was killed. A pidfd lets a single poll watch for the child's end and the stop flag
 * together, with the limit as timeout. Whichever way the watch ends, the child is reaped before
 * the result is returned.
 */
#include "ToolRun.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <orvel/log.h>
#include <orvel/processes.h>

namespace sweeptor {

std::vector<std::string> CleanToolEnvironment() {
    return {"PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", "LANG=C.UTF-8"};
}

ToolOutcome RunTool(const std::string& program, const std::vector<std::string>& arguments,
                    std::optional<std::chrono::milliseconds> limit, const orvel::StopFlag* stop) {
    struct stat status {};
    // A program that does not exist counts as run with status 0. lstat does not follow links, so a
    // dangling link is not taken for missing and goes on to the spawn.
    if (lstat(program.c_str(), &status) != 0 && errno == ENOENT) return {true, 0};
    orvel::SpawnRequest request;
    request.program = program;
    request.arguments = arguments;
    request.environment = CleanToolEnvironment();
    request.workingFolder = "/";
    // A group of its own: what the tool started ends with it.
    request.newSession = true;
    pid_t child = -1;
    try {
        child = orvel::spawnProcess(request);
    } catch (const std::system_error& error) {
        orvel::logLine(orvel::LogLevel::Error, program + " did not start: " + error.what());
        return {};
    }
    bool ended = false;
    const orvel::UniqueFd pidfd(static_cast<int>(syscall(SYS_pidfd_open, child, 0)));
    if (pidfd && (limit || stop)) {
        // poll ignores a negative descriptor, so the same array serves when there is no stop flag.
        pollfd watched[2] = {{pidfd.get(), POLLIN, 0}, {stop ? stop->descriptor() : -1, POLLIN, 0}};
        const auto deadline = std::chrono::steady_clock::now() + limit.value_or(std::chrono::milliseconds(0));
        while (true) {
            int wait = -1;
            if (limit) {
                // Worked out anew on each pass, so an interrupted poll does not extend the limit:
                // of 120000 ms, 90000 remain after 30000. The clamp matters because a negative
                // timeout would wait for ever.
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                wait = int(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
            }
            const int ready = poll(watched, 2, wait);
            if (ready < 0 && errno == EINTR) continue;
            // The child's end is tested before the stop flag: a tool that finished as the stop
            // came keeps its own result.
            if (ready > 0 && (watched[0].revents & POLLIN)) break;
            const bool stopped = ready > 0 && (watched[1].revents & POLLIN);
            if (ready < 0 || ready == 0 || stopped) {
                orvel::logLine(orvel::LogLevel::Error, program + (stopped ? " ended: the run was stopped"
                                                                          : " did not end in time: killed"));
                ended = true;
                // The group keeps its number while its leader is not reaped: no stranger is reached.
                kill(-child, SIGKILL);
                break;
            }
        }
    }
    try {
        return {true, orvel::waitForExit(child), ended};
    } catch (const std::system_error&) {
        return {};
    }
}

}  // namespace sweeptor
