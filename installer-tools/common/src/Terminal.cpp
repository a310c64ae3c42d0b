/*
 * Logs a message and also writes it as a line to standard error, unless ORVEL_LOG is "stderr",
 * where the message would otherwise show up twice.
 */
#include "InstallerTools/Terminal.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace insttools {

namespace {

bool logsToStandardError() {
    const char* chosen = std::getenv("ORVEL_LOG");
    return chosen != nullptr && std::string_view(chosen) == "stderr";
}

}  // namespace

void tellAndLog(orvel::LogLevel level, std::string_view text) {
    orvel::logLine(level, text);
    if (logsToStandardError()) return;
    const std::string line = std::string(text) + '\n';
    (void)!::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace insttools
