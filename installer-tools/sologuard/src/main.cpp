// sologuard: an installer runs it first and stops when it exits with 1, as another installer of
// the maker runs (and has been brought to the front).
#include <cstdio>
#include <system_error>

#include "InstallerTools/HelpOption.h"
#include "SoloGuard.h"
#include "orvel/log.h"

namespace {

constexpr std::string_view kUsage =
    "usage: sologuard [-IgnorePath <path>...]\n"
    "Exit status: 1 when another installer runs (it is brought to the front), else 0.\n";

}  // namespace

int main(int argc, char** argv) {
    try {
        if (insttools::answeredHelp(argc, argv, kUsage)) return 0;
        std::error_code ignored;
        return sologuard::run(std::vector<std::string>(argv, argv + argc),
                              std::filesystem::current_path(ignored));
    } catch (const std::exception& e) {
        orvel::logFormatted(orvel::LogLevel::Error,
                            "<!> unexpected exception: name[std::exception] reason[%s].", e.what());
        return sologuard::kExitNoOtherInstaller;
    }
}
