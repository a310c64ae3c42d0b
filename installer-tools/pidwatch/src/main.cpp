// pidwatch: tells the installer's scripts through the exit status whether an application runs.
#include <cstdio>
#include <system_error>

#include "InstallerTools/HelpOption.h"
#include "PidWatch.h"

namespace {

constexpr std::string_view kUsage =
    "usage: pidwatch -procID <bundle identifier> | -procPath <bundle path> [-isRunning]\n"
    "       pidwatch -h   (the usage in Japanese)\n"
    "Exit status: 0 running (or no -isRunning), 1 not running, 22 usage or error.\n";

}  // namespace

int main(int argc, char** argv) {
    try {
        // Comes first, so a request answered here does not reach run, which prints the Japanese
        // usage for -h.
        if (insttools::answeredHelp(argc, argv, kUsage)) return 0;
        // With an error code current_path returns an empty path instead of throwing, so a deleted
        // working folder does not stop a search by identifier.
        std::error_code ignored;
        return pidwatch::run(std::vector<std::string>(argv, argv + argc),
                             std::filesystem::current_path(ignored), stderr);
    } catch (const std::exception& e) {
        // An error must not look like "not running", so it exits with 22 and not 1.
        std::fprintf(stderr, "pidwatch: %s\n", e.what());
        return pidwatch::kExitBadArguments;
    }
}
