// Running a module's tool or the daemon stopper: from an argument vector, in /, with a clean
// environment, waited for (and ended at a time limit, or when the run is stopped).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <orvel/stop_flag.h>

namespace sweeptor {

// How long a module's tool may run unless the bundle says otherwise (OvModuleToolTimeLimit).
inline constexpr std::chrono::seconds kDefaultModuleToolTimeLimit{300};

struct ToolOutcome {
    bool ran = false;    // started and waited for
    int status = 0;      // the exit status, or 128 + the signal
    bool ended = false;  // killed: the time limit passed or the run was stopped
};

// A stop request a running tool hears at once (an eventfd): set from any thread, cleared by the run.
// The environment every tool gets, whoever started the uninstaller.
std::vector<std::string> CleanToolEnvironment();

// A missing tool does not run and counts as ran with status 0. A tool still running at the limit,
// or when `stop` is requested, is killed with everything it started (its own process group) and its
// status is that of the kill.
ToolOutcome RunTool(const std::string& program, const std::vector<std::string>& arguments,
                    std::optional<std::chrono::milliseconds> limit = std::nullopt,
                    const orvel::StopFlag* stop = nullptr);

}  // namespace sweeptor
