/*
 * Supplies the quitting walk with its four operations as closures over the real process list.
 * Finding an application and asking whether one still runs share one enumeration callback, which
 * reads its question from an ApplicationSearch and writes the answer back there. A process counts
 * only when both its bundle and its users, program file and location fit. The one found stays held
 * by a pidfd, through which the quit signal is sent later. Daemons are stopped by an outside tool,
 * run directly as root or else through an authorization call.
 */
#include "SystemProcesses.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include <Borrin/Processes.h>
#include <Borrin/SecurityX.h>
#include <Borrin/XStringLaunch.h>
#include <Borrin/XStringPath.h>
#include <orvel/log.h>
#include <orvel/small_file.h>
#include <orvel/users.h>

#include "CaseFolding.h"
#include "ToolRun.h"

namespace sweeptor {
namespace {

// One search in two modes: with `bundle` null the entry is matched and `found` filled, otherwise
// the path must be equal and `running` is set. Both pointers are borrowed and have to outlive the
// enumeration.
struct ApplicationSearch {
    const orvel::Value* entry;        // the entry matched, or none
    const std::string* bundle;        // else the bundle's path
    std::vector<std::string> places;  // where the product's programs lie
    std::optional<uid_t> console;
    std::optional<FoundApplication> found;  // the entry's application
    bool running = false;                   // the bundle's
};

// The real and effective user of a process ("Uid:" of its status: the owner of /proc/<pid> is
// root for a process that made itself undumpable).
std::optional<std::pair<uid_t, uid_t>> UsersOf(pid_t pid) {
    const auto text = orvel::readSmallFile("/proc/" + std::to_string(pid) + "/status", 64 * 1024);
    if (!text) return std::nullopt;
    // The newline ties the match to the start of a line, and the 5 characters skipped below are
    // that newline and "Uid:". A line with 501, 0, 501, 0 gives real 501 and effective 0.
    const std::size_t at = text->find("\nUid:");
    if (at == std::string::npos) return std::nullopt;
    unsigned long real = 0, effective = 0;
    if (std::sscanf(text->c_str() + at + 5, "%lu %lu", &real, &effective) != 2) return std::nullopt;
    return std::pair<uid_t, uid_t>(uid_t(real), uid_t(effective));
}

// The slash test keeps "/opt/ab" out of "/opt/a". Indexing at place.size() stays in range, because
// a path that starts with the place and is not equal to it is longer.
bool Inside(const std::string& path, const std::string& place) {
    return !place.empty() &&
           (path == place || (path.starts_with(place) && (place.back() == '/' || path[place.size()] == '/')));
}

// The places as the kernel names files (links resolved), the ones that exist.
std::vector<std::string> ResolvedPlaces(const std::vector<std::string>& places) {
    std::vector<std::string> resolved;
    for (const std::string& place : places) {
        // canonical would resolve a relative place against the current folder, so such places are
        // dropped first.
        if (place.empty() || place.front() != '/') continue;
        std::error_code error;
        const auto real = std::filesystem::canonical(place, error);
        if (!error) resolved.push_back(real.string());
    }
    return resolved;
}

// An ended process's pidfd reads as ready.
bool Ended(const orvel::UniqueFd& process) {
    pollfd ready{process.get(), POLLIN, 0};
    // The zero timeout makes this a check that does not block.
    return poll(&ready, 1, 0) != 0;
}

// Returning true goes on to the next process, false ends the enumeration at the first one
// accepted. The bundle comparison comes first, so a pidfd is opened only for processes that match.
bool SearchApplicationEnumeration(const borrin::ProcessSerialNumber* process, void* userData) {
    auto& search = *static_cast<ApplicationSearch*>(userData);
    const auto path = borrin::XStringProcesses::stringWithProcessSerialNumber(process);
    if (!path) return true;
    if (search.bundle ? *path != *search.bundle : !ApplicationMatches(*search.entry, *path)) return true;
    const auto pid = static_cast<pid_t>(process->lowLongOfPSN);
    // Ended has to be the last of the tests below: it vouches for everything read before it.
    auto held = std::make_shared<orvel::UniqueFd>(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    // Read again once held: while the held process has not ended no other program has its pid, so
    // what was read of it is of that very process.
    if (!*held || !IsProductProcess(pid, search.places, search.console) ||
        borrin::XStringProcesses::stringWithProcessSerialNumber(process) != path || Ended(*held))
        return true;
    if (search.bundle) {
        search.running = true;
    } else {
        search.found = FoundApplication{*path, std::move(held)};
    }
    return false;
}

std::optional<uid_t> ConsoleUid() {
    const auto console = orvel::consoleUser();
    return console ? std::optional<uid_t>(console->uid) : std::nullopt;
}

// A failure is only logged, so the walk goes on to its next entry. If the stopper does not exist,
// RunTool reports status 0 and the root branch logs nothing.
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
    // The authorization call takes the program as the first argument: three daemon names make a
    // count of 4, and the closing null is not counted. The pointers gathered below borrow from
    // `arguments`, which must not change until the call returns.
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

// A creator that differs does not settle the matter: the identifier is still tried. An entry with
// neither string matches nothing.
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

bool IsProductProcess(pid_t pid, const std::vector<std::string>& places, std::optional<uid_t> console) {
    const auto users = UsersOf(pid);
    const auto allowed = [&](uid_t uid) {
        return uid == 0 || uid == geteuid() || (console && uid == *console);
    };
    // Both users must be allowed: a process with real user 1001 and effective user 0 is refused
    // unless 1001 is the console user or this process's own.
    if (!users || !allowed(users->first) || !allowed(users->second)) return false;
    const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
    char target[4097];
    const ssize_t length = readlink(exe.c_str(), target, sizeof target - 1);
    // readlink cuts a long name without saying so and adds no terminator. A result that fills all
    // 4096 bytes may be cut and is refused.
    if (length <= 0 || length >= ssize_t(sizeof target - 1)) return false;
    const std::string program(target, std::size_t(length));
    struct stat status {};
    // The very file the process runs: a user's copy is no product's program.
    if (stat(exe.c_str(), &status) != 0 || (status.st_uid != 0 && status.st_uid != geteuid())) return false;
    // The link read above has its own links resolved, so the places must be too: with "/suite" a
    // link to "/opt/suite", the program "/opt/suite/bin/a" lies inside only the resolved form.
    const std::vector<std::string> resolved = ResolvedPlaces(places);
    return std::any_of(resolved.begin(), resolved.end(),
                       [&](const std::string& place) { return Inside(program, place); });
}

bool QuitHeldApplication(const FoundApplication& application) {
    if (!application.process || !*application.process) return false;
    // Gone already: nothing to ask. The signal goes through the pidfd, never to a number.
    if (Ended(*application.process)) return true;
    // An application that ends just after the check above makes this false, which the walk only
    // logs.
    return syscall(SYS_pidfd_send_signal, application.process->get(), SIGTERM, nullptr, 0) == 0;
}

// The strings are captured by value, since the closures outlive this call. The console user is
// looked up anew for each search, so a change of user during the walk is noticed.
ProcessOperations SystemProcessOperations(const std::string& stopper, const std::string& prefix) {
    return {
        [prefix](const orvel::Value& entry, const ModuleRow& row) {
            ApplicationSearch search{&entry, nullptr, {prefix}, ConsoleUid(), std::nullopt};
            if (const auto* paths = row.uninstallPaths()) {
                for (const orvel::Value& path : *paths) {
                    if (const std::string* text = path.asString()) search.places.push_back(*text);
                }
            }
            borrin::EnumerateAllProcess(SearchApplicationEnumeration, &search);
            return search.found;
        },
        // Only the product's own processes keep the walk waiting, as only they were asked.
        [](const std::string& path) {
            // The bundle is its own only place here, so the executable must lie inside it.
            ApplicationSearch search{nullptr, &path, {path}, ConsoleUid(), std::nullopt};
            borrin::EnumerateAllProcess(SearchApplicationEnumeration, &search);
            return search.running;
        },
        [](const FoundApplication& application) { return QuitHeldApplication(application); },
        [stopper](const Daemon& daemon) { StopDaemon(stopper, daemon); },
    };
}

}  // namespace sweeptor
