/*
 * Drives an uninstall session from a run loop, with the terminal in place of windows. The run
 * hands the session three callbacks: one asks whether to keep waiting for an application, one
 * records the result and stops the loop, and one shows progress. Product names and paths are
 * escaped on their way to the terminal and the log.
 */
#include "NoInterfaceRun.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <orvel/log.h>
#include <orvel/unique_fd.h>

#include "UninstallSession.h"

namespace sweeptor {

std::string TerminalQuestion(const std::string& applicationPath, const std::string& product) {
    return orvel::escapedForLog(product) + ": " + orvel::escapedForLog(applicationPath) +
           " will not quit.\nKeep waiting (OK) or stop the uninstallation (Cancel)? [o/C] ";
}

// Opens the terminal by name, so the question still reaches the user when standard input or output
// is redirected.
bool AskOnTerminal(const std::string& applicationPath, const std::string& product) {
    const orvel::UniqueFd terminal(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!terminal || !isatty(terminal.get())) return false;
    const std::string question = TerminalQuestion(applicationPath, product);
    if (write(terminal.get(), question.data(), question.size()) < 0) return false;
    char answer[64] = {};
    const ssize_t n = read(terminal.get(), answer, sizeof answer - 1);
    // The first byte alone counts: "ok" and "O" keep waiting, while a bare Enter, end of input or
    // a read error means Cancel.
    return n > 0 && (answer[0] == 'o' || answer[0] == 'O');
}

void ReportOnTerminal(const std::string& line) {
    // Tabs part the line's fields (a tried path's tag and path) and stay; each field is escaped.
    std::string shown;
    for (std::size_t at = 0;;) {
        const std::size_t tab = line.find('\t', at);
        // With no tab left, the count is npos less `at`, which substr cuts at the end of the line.
        shown += orvel::escapedForLog(std::string_view(line).substr(at, tab - at));
        if (tab == std::string::npos) break;
        shown += '\t';
        at = tab + 1;
    }
    orvel::logLine(orvel::LogLevel::Info, shown);
    std::fprintf(stderr, "%s\n", shown.c_str());
}

int NoInterfaceRun::run(const LaunchOptions& options, orvel::RunLoop& loop, const WindowTexts& texts) const {
    // Stands unless the session calls quit, so a loop that ends for another reason counts as a
    // failed run.
    int status = kRunFailed;
    UninstallSession session({.settings = settings,
                              .operations = operations,
                              .chosenModule = options.chosenModule,
                              .uninstall = UninstallSettingsOf(settings),
                              .noInterface = true},
                             texts, loop,
                             {.keepWaiting =
                                  [this](const std::string& path, const std::string& product) {
                                      ReportOnTerminal(path + " will not quit");
                                      return keepWaiting(path, product);
                                  },
                              .quit =
                                  [&](int result) {
                                      status = result;
                                      loop.stop();
                                  },
                              .report = ReportOnTerminal});
    // The callbacks refer to this function's locals, so the loop has to finish before they go out
    // of scope.
    loop.perform([&session] { session.begin(); });
    loop.run();
    return status;
}

}  // namespace sweeptor
