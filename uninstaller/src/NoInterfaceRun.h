// A whole run without windows: find the modules, quit their programs, remove the chosen one,
// with progress on the system log and standard error.
#pragma once

#include <functional>
#include <string>

#include <orvel/run_loop.h>

#include "LaunchOptions.h"
#include "SweeptorSettings.h"
#include "TerminateController.h"

namespace sweeptor {

inline constexpr int kRunDone = 0;
inline constexpr int kRunFailed = 1;

// Answers whether to keep waiting for an application that will not quit.
using KeepWaitingQuestion =
    std::function<bool(const std::string& applicationPath, const std::string& product)>;

// The question on the controlling terminal when there is one; Cancel otherwise.
bool AskOnTerminal(const std::string& applicationPath, const std::string& product);

struct NoInterfaceRun {
    SweeptorSettings settings;
    ProcessOperations operations;
    KeepWaitingQuestion keepWaiting = AskOnTerminal;

    // Runs on `loop` (its timer ticks the quitting walk; other sources, such as the refusal of a
    // second start, are served meanwhile).
    int run(const LaunchOptions& options, orvel::RunLoop& loop) const;
};

}  // namespace sweeptor
