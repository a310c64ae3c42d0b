// Running a module's tool or the daemon stopper: from an argument vector, in /, with a clean
// environment, waited for (and killed after a limit when one is given).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace sweeptor {

struct ToolOutcome {
    bool ran = false;  // started and waited for
    int status = 0;    // the exit status, or 128 + the signal
};

// The environment every tool gets, whoever started the uninstaller.
std::vector<std::string> CleanToolEnvironment();

// A missing tool does not run and counts as ran with status 0. With a limit, a tool still running
// then is killed (SIGKILL) and its status is that of the kill.
ToolOutcome RunTool(const std::string& program, const std::vector<std::string>& arguments,
                    std::optional<std::chrono::milliseconds> limit = std::nullopt);

}  // namespace sweeptor
