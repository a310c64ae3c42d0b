// Before anything is removed, the ticked modules' programs quit and their daemons stop: one entry
// after another of each row's "TerminateProcesses", driven by a tick every half second, asking the
// delegate what to do about an application that will not quit.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <orvel/unique_fd.h>
#include <orvel/value.h>

#include "ModuleRow.h"

namespace sweeptor {

inline constexpr std::chrono::milliseconds kTerminateCheckInterval{500};
inline constexpr std::chrono::milliseconds kDefaultTerminateWaitTime{10000};

// The three arguments of the daemon stopper (each possibly empty).
struct Daemon {
    std::string systemStarterName;
    std::string launchctlIdentifier;
    std::string launchctlPlist;
    std::vector<std::string> scriptArguments() const {
        return {systemStarterName, launchctlIdentifier, launchctlPlist};
    }
};

// The daemon an entry names (any of the daemon keys present), else none.
std::optional<Daemon> DaemonOfEntry(const orvel::Value& entry);

// An application the search found: its bundle's path and the process itself, held (a pidfd) from
// the moment it was found, so the quit request reaches that very process and never one that took
// over its pid since.
struct FoundApplication {
    std::string path;
    std::shared_ptr<const orvel::UniqueFd> process;  // none in a test's fake system
};

// How the walk meets the system; the real ones come from SystemProcessOperations().
struct ProcessOperations {
    // The row's own paths say where its programs may lie.
    std::function<std::optional<FoundApplication>(const orvel::Value& entry, const ModuleRow& row)>
        findApplication;
    std::function<bool(const std::string& path)> isRunning;
    std::function<bool(const FoundApplication& application)> quit;
    std::function<void(const Daemon& daemon)> stopDaemon;
};

struct TerminateDelegate {
    std::function<void()> willStart = {};
    // The application keeps running past the wait; the delegate may abort the walk.
    std::function<void(const std::string& path, const ModuleRow& row)> failedTerminateApplication = {};
    std::function<void(bool aborted)> didEnd = {};
};

class TerminateController {
public:
    TerminateController(const std::vector<ModuleRow>& rows, ProcessOperations operations,
                        std::chrono::milliseconds waitTime = kDefaultTerminateWaitTime);

    void setDelegate(TerminateDelegate delegate) { delegate_ = std::move(delegate); }
    void startTerminate();
    void abortTerminate();
    // True between startTerminate and the end of the walk: the owner then calls tick() every
    // kTerminateCheckInterval seconds.
    bool terminating() const { return active_; }
    void tick();

private:
    void resetTerminating();
    void finishTerminate(bool aborted);
    bool checkTerminatingProcess();
    bool kickTerminatingNextProcess();
    bool findNextProduct();

    const std::vector<ModuleRow>& rows_;
    ProcessOperations operations_;
    std::chrono::milliseconds waitTime_;
    TerminateDelegate delegate_;
    bool active_ = false;
    std::optional<std::size_t> current_;
    std::optional<FoundApplication> awaited_;
    std::chrono::milliseconds waited_{0};
    std::size_t productIndex_ = 0;
    std::size_t processIndex_ = 0;
};

}  // namespace sweeptor
