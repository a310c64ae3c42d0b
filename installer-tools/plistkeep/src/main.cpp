// plistkeep: keeps named string values between the installer scripts' steps, for root and the
// login user alike.
#include <cstdio>
#include <system_error>

#include "PlistKeep.h"
#include "orvel/log.h"

int main(int argc, char** argv) {
    try {
        const auto keeper = plistkeep::currentKeeper();
        if (!keeper) {
            orvel::logLine(orvel::LogLevel::Error, "<!> no account for the value files");
            return plistkeep::kExitWriteFailed;
        }
        std::error_code ignored;
        return plistkeep::run(std::vector<std::string>(argv, argv + argc), *keeper,
                              std::filesystem::current_path(ignored), stdout, stderr);
    } catch (const std::exception& e) {
        orvel::logFormatted(orvel::LogLevel::Error, "<!> unexpected exception: %s", e.what());
        return plistkeep::kExitWriteFailed;
    }
}
