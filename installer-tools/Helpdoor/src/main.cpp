// Helpdoor: opens the help book of its bundle in the user's language, then quits. No arguments.
#include "HelpBook.h"
#include "orvel/log.h"
#include "orvel/processes.h"

int main() {
    const auto bundle = orvel::bundleOfExecutable(orvel::ownExecutable());
    if (!bundle) {
        orvel::logLine(orvel::LogLevel::Error, "[?] Helpdoor runs only from its Helpdoor.app bundle.");
        return 0;
    }
    insttools::openHelpBook(*bundle, orvel::preferredLanguages());
    return 0;
}
