// A whole run without windows: the uninstall session in no-interface mode, its questions and progress
// on the terminal (and the system log).
#pragma once

#include <functional>
#include <string>

#include <orvel/run_loop.h>

#include "LaunchOptions.h"
#include "SweeptorSettings.h"
#include "TerminateController.h"
#include "WindowTexts.h"

namespace sweeptor {

inline constexpr int kRunDone = 0;
inline constexpr int kRunFailed = 1;

// Answers whether to keep waiting for an application that will not quit.
using KeepWaitingQuestion =
    std::function<bool(const std::string& applicationPath, const std::string& product)>;

// The question's text: the module's product name and the application's path as the terminal shows
// them, no control sequence of theirs reaching it.
std::string TerminalQuestion(const std::string& applicationPath, const std::string& product);

// The question on the controlling terminal when there is one; Cancel otherwise.
bool AskOnTerminal(const std::string& applicationPath, const std::string& product);

// One line of progress: the system log, and standard error as it stands (escaped as every log line,
// the tabs between its fields kept).
void ReportOnTerminal(const std::string& line);

struct NoInterfaceRun {
    SweeptorSettings settings;
    ProcessOperations operations;
    KeepWaitingQuestion keepWaiting = AskOnTerminal;

    // Runs on `loop` (its timer ticks the quitting walk; other sources, such as the refusal of a
    // second start, are served meanwhile), speaking with `texts`.
    int run(const LaunchOptions& options, orvel::RunLoop& loop, const WindowTexts& texts) const;
};

}  // namespace sweeptor
