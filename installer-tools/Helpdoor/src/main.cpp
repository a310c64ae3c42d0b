// Helpdoor: opens the help book of its bundle in the user's language, then quits. No arguments.
#include "HelpBook.h"
#include "InstallerTools/HelpOption.h"
#include "InstallerTools/Terminal.h"
#include "orvel/log.h"
#include "orvel/processes.h"
#include "orvel/user_code_variables.h"

namespace {

constexpr std::string_view kUsage =
    "usage: Helpdoor\n"
    "Opens the product's help book in the user's language.\n";

}  // namespace

int main(int argc, char** argv) {
    orvel::dropUserCodeVariables();
    if (insttools::answeredHelp(argc, argv, kUsage)) return 0;
    const auto bundle = orvel::bundleOfExecutable(orvel::ownExecutable());
    if (!bundle) {
        orvel::logLine(orvel::LogLevel::Error, "[?] Helpdoor runs only from its Helpdoor.app bundle.");
        return 0;
    }
    insttools::openHelpBook(*bundle, orvel::preferredLanguages());
    return 0;
}
