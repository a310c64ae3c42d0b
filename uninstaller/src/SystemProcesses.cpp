#include "SystemProcesses.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include <Borrin/Processes.h>
#include <Borrin/SecurityX.h>
#include <Borrin/XStringLaunch.h>
#include <Borrin/XStringPath.h>
#include <orvel/log.h>

#include "ToolRun.h"

namespace sweeptor {
namespace {

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

struct ApplicationSearch {
    const orvel::Value* entry;
    std::optional<FoundApplication> found;
};

// An ended process's pidfd reads as ready.
bool Ended(const orvel::UniqueFd& process) {
    pollfd ready{process.get(), POLLIN, 0};
    return poll(&ready, 1, 0) != 0;
}

bool SearchApplicationEnumeration(const borrin::ProcessSerialNumber* process, void* userData) {
    auto& search = *static_cast<ApplicationSearch*>(userData);
    const auto path = borrin::XStringProcesses::stringWithProcessSerialNumber(process);
    if (!path || !ApplicationMatches(*search.entry, *path)) return true;
    auto held = std::make_shared<orvel::UniqueFd>(
        static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(process->lowLongOfPSN), 0)));
    // Read again once held: while the held process has not ended no other program has its pid.
    if (!*held || borrin::XStringProcesses::stringWithProcessSerialNumber(process) != path || Ended(*held))
        return true;
    search.found = FoundApplication{*path, std::move(held)};
    return false;
}

void StopDaemon(const std::string& stopper, const Daemon& daemon) {
    std::vector<std::string> arguments = daemon.scriptArguments();
    if (geteuid() == 0) {
        const ToolOutcome outcome = RunTool(stopper, arguments, kDaemonStopLimit);
        if (!outcome.ran || outcome.status != 0) {
            orvel::logLine(orvel::LogLevel::Warning, "stopping " + daemon.launchctlIdentifier +
                                                         " ended with " + std::to_string(outcome.status));
        }
        return;
    }
    arguments.insert(arguments.begin(), stopper);
    std::vector<const char*> vector;
    for (const std::string& argument : arguments) vector.push_back(argument.c_str());
    vector.push_back(nullptr);
    std::int32_t status = 0;
    const auto result =
        borrin::AuthorizationExecuteAndWait(nullptr, std::int32_t(arguments.size()), vector.data(), &status);
    if (result != borrin::errAuthorizationSuccess || status != 0) {
        orvel::logLine(orvel::LogLevel::Warning, "stopping " + daemon.launchctlIdentifier + " failed");
    }
}

}  // namespace

bool ApplicationMatches(const orvel::Value& entry, const std::string& bundlePath) {
    const orvel::Value* creator = entry.find("AppCreator");
    if (creator && creator->asString()) {
        const auto signature = borrin::XStringLaunch::HFSCreatorString(bundlePath);
        if (signature && *signature == *creator->asString()) return true;
    }
    const orvel::Value* identifier = entry.find("AppIdentifier");
    if (identifier && identifier->asString()) {
        const auto bundleIdentifier = borrin::XStringPath::bundleIdentifier(bundlePath);
        return bundleIdentifier && EqualIgnoringCase(*bundleIdentifier, *identifier->asString());
    }
    return false;
}

bool QuitHeldApplication(const FoundApplication& application) {
    if (!application.process || !*application.process) return false;
    // Gone already: nothing to ask. The signal goes through the pidfd, never to a number.
    if (Ended(*application.process)) return true;
    return syscall(SYS_pidfd_send_signal, application.process->get(), SIGTERM, nullptr, 0) == 0;
}

ProcessOperations SystemProcessOperations(const std::string& stopper) {
    return {
        [](const orvel::Value& entry) {
            ApplicationSearch search{&entry, std::nullopt};
            borrin::EnumerateAllProcess(SearchApplicationEnumeration, &search);
            return search.found;
        },
        [](const std::string& path) { return borrin::XStringProcesses::isRunningProcess(path); },
        [](const FoundApplication& application) { return QuitHeldApplication(application); },
        [stopper](const Daemon& daemon) { StopDaemon(stopper, daemon); },
    };
}

}  // namespace sweeptor
