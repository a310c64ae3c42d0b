// plistkeep: keeps named string values between the installer scripts' steps, for root and the
// login user alike.
#include <cstdio>
#include <system_error>

#include "InstallerTools/HelpOption.h"
#include "PlistKeep.h"
#include "orvel/log.h"

namespace {

// This text goes to answeredHelp alone; run prints its own usage text for wrong arguments,
// together with exit 22.
constexpr std::string_view kUsage =
    "usage: plistkeep <file> setValue <name> <value>\n"
    "       plistkeep <file> getValue <name>\n"
    "       plistkeep <file> copyFile <new file>\n"
    "       plistkeep <file> removeFile\n"
    "A file name holding '/' is a path; any other names a value file of the login user.\n"
    "Exit status: 0 done, 45 the write or removal failed, 22 usage.\n";

}  // namespace

int main(int argc, char** argv) {
    // The whole run sits in the try block, so a std::exception ends as a log line and the
    // write-failure status that the scripts already handle.
    try {
        if (insttools::answeredHelp(argc, argv, kUsage)) return 0;
        const auto keeper = plistkeep::currentKeeper();
        if (!keeper) {
            orvel::logLine(orvel::LogLevel::Error, "<!> no account for the value files");
            return plistkeep::kExitWriteFailed;
        }
        // With an error code current_path returns an empty path instead of throwing, so a lost
        // working folder does not stop a run that names its file absolutely or by plain name.
        std::error_code ignored;
        return plistkeep::run(std::vector<std::string>(argv, argv + argc), *keeper,
                              std::filesystem::current_path(ignored), stdout, stderr);
    } catch (const std::exception& e) {
        orvel::logFormatted(orvel::LogLevel::Error, "<!> unexpected exception: %s", e.what());
        return plistkeep::kExitWriteFailed;
    }
}
