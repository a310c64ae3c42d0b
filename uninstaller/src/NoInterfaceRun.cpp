#include "NoInterfaceRun.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include <Borrin/Logger.h>
#include <orvel/unique_fd.h>

#include "ModuleDiscovery.h"
#include "UninstallController.h"

namespace sweeptor {
namespace {

// Progress: one line of the system log, echoed on standard error (Borrin's logger).
void Progress(const std::string& text) {
    static const borrin::LogInfo info{"sweeptor", 0};
    borrin::LogFormat(&info, nullptr, "%s", PrintableText(text).c_str());
}

}  // namespace

std::string PrintableText(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80             ? 1
                             : (c & 0xe0) == 0xc0 ? 2
                             : (c & 0xf0) == 0xe0 ? 3
                             : (c & 0xf8) == 0xf0 ? 4
                                                  : 0;
        bool good = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; good && k < length; ++k)
            good = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
        // C0 and C1 controls and DEL start the terminal's sequences.
        const bool control = (c < 0x20 && c != '\t') || c == 0x7f ||
                             (good && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0);
        if (!good || control) {
            out += '?';
            i += good ? length : 1;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

std::string TerminalQuestion(const std::string& applicationPath, const std::string& product) {
    return PrintableText(product) + ": " + PrintableText(applicationPath) +
           " will not quit.\nKeep waiting (OK) or stop the uninstallation (Cancel)? [o/C] ";
}

bool AskOnTerminal(const std::string& applicationPath, const std::string& product) {
    const orvel::UniqueFd terminal(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!terminal || !isatty(terminal.get())) return false;
    const std::string question = TerminalQuestion(applicationPath, product);
    if (write(terminal.get(), question.data(), question.size()) < 0) return false;
    char answer[64] = {};
    const ssize_t n = read(terminal.get(), answer, sizeof answer - 1);
    return n > 0 && (answer[0] == 'o' || answer[0] == 'O');
}

int NoInterfaceRun::run(const LaunchOptions& options, orvel::RunLoop& loop) const {
    const Discovery found = DiscoverModules(
        {settings.searchPaths, settings.extensions, options.chosenModule, TrustedOwnerOfThisProcess()});
    if (found.chosenRefused) {
        Progress("module refused: " + *found.chosenRefused);
        return kRunFailed;
    }
    UninstallController uninstall({settings.receiptsFolder, settings.protectedFolders});
    uninstall.productFiles() = found.rows;

    TerminateController terminate(uninstall.productFiles(), operations, settings.waitTime);
    std::optional<bool> aborted;
    terminate.setDelegate({nullptr,
                           [&](const std::string& path, const ModuleRow& row) {
                               Progress(path + " will not quit");
                               if (!keepWaiting(path, row.productName())) terminate.abortTerminate();
                           },
                           [&](bool wasAborted) { aborted = wasAborted; }});
    terminate.startTerminate();
    const auto period =
        std::chrono::duration_cast<orvel::Duration>(std::chrono::duration<double>(kTerminateCheckInterval));
    const auto timer = loop.addTimer(period, period, [&](orvel::Timer&) {
        terminate.tick();
        if (!terminate.terminating()) loop.stop();
    });
    loop.run();
    timer->invalidate();
    if (aborted.value_or(true)) {
        Progress("the uninstallation was cancelled: nothing was removed");
        return kRunFailed;
    }

    bool stopped = false;
    uninstall.setDelegate({nullptr, [](const std::string& name) { Progress("uninstalling " + name); },
                           [](const std::string& path, bool removed) {
                               Progress(std::string(removed ? "Removed\t" : "Failed\t") + path);
                           },
                           [&](bool wasStopped) {
                               stopped = wasStopped;
                               loop.perform([&loop] { loop.stop(); });
                           }});
    uninstall.runUninstall();
    loop.run();
    uninstall.waitUntilEnded();
    Progress("the uninstallation has ended");
    return stopped ? kRunFailed : kRunDone;
}

}  // namespace sweeptor
