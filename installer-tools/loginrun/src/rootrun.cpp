// rootrun: runs a command wholly as the effective user, so that a command started through a
// set-user tool does not keep the caller's real identity, and exits with the command's status.
#include <unistd.h>

#include <cstdio>

#include "InstallerTools/HelpOption.h"
#include "InstallerTools/RunCommand.h"
#include "orvel/log.h"
#include "orvel/processes.h"
#include "orvel/users.h"

namespace {

__attribute__((used)) const char whatstring[] = "@(#)rootrun (i386) 1.0.0.3000";

constexpr std::string_view kUsage =
    "usage: rootrun <program> [argument...]\n"
    "Runs the program (no shell, no search) wholly as the effective user.\n"
    "Exit status: the program's (128 + signal), 127 when it cannot start.\n";

}  // namespace

int main(int argc, char** argv) {
    if (insttools::answeredHelp(argc, argv, kUsage)) return 0;
    if (argc < 2) {
        std::printf("%s\nThe tool execute command with setting real user to effective user.\n",
                    whatstring + 4);
        return 0;
    }
    try {
        const uid_t effective = ::geteuid();
        const gid_t effectiveGroup = ::getegid();
        if (::setregid(effectiveGroup, effectiveGroup) != 0 || ::setreuid(effective, effective) != 0)
            orvel::logFormatted(orvel::LogLevel::Error, "<!> failed to set suer ID to effective user ID[%i].",
                                int(effective));
        // As root the command also gets root's own groups instead of the caller's.
        std::optional<orvel::UserAccount> switchTo;
        if (effective == 0) switchTo = orvel::userAccountById(0);
        return insttools::runCommand(std::vector<std::string>(argv + 1, argv + argc), switchTo,
                                     orvel::ownEnvironment());
    } catch (const std::exception& e) {
        orvel::logFormatted(orvel::LogLevel::Error,
                            "<!> unexpected exception: name[std::exception] reason[%s].", e.what());
        return insttools::kExitCannotStart;
    }
}
