// A whole run without windows: find the modules, quit their programs, remove the chosen one,
// with progress on the system log and standard error.
#pragma once

#include <functional>
#include <string>
#include <string_view>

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

// The text with every control character but Tab (C0, C1, DEL) and every byte that is no UTF-8 made
// '?'.
std::string PrintableText(std::string_view text);

// The question's text: the module's product name and the application's path as the terminal shows
// them, no control sequence of theirs reaching it.
std::string TerminalQuestion(const std::string& applicationPath, const std::string& product);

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
