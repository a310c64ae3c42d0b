#include "NoInterfaceRun.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <orvel/log.h>
#include <orvel/unique_fd.h>

#include "UninstallSession.h"

namespace sweeptor {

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

void ReportOnTerminal(const std::string& line) {
    const std::string shown = PrintableText(line);
    orvel::logLine(orvel::LogLevel::Info, shown);
    std::fprintf(stderr, "%s\n", shown.c_str());
}

int NoInterfaceRun::run(const LaunchOptions& options, orvel::RunLoop& loop, const WindowTexts& texts) const {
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
    loop.perform([&session] { session.begin(); });
    loop.run();
    return status;
}

}  // namespace sweeptor
