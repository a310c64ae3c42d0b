// loginrun: runs a command wholly as the login user (groups, gid and uid) for the installer, which
// runs as root, and exits with the command's status.
#include <unistd.h>

#include <cstdio>

#include "InstallerTools/HelpOption.h"
#include "InstallerTools/RunCommand.h"
#include "orvel/log.h"
#include "orvel/processes.h"
#include "orvel/users.h"

namespace {

__attribute__((used)) const char whatstring[] = "@(#)loginrun (i386) 1.0.1.3000";

// Without a login user the command does not run: running it as root instead would hand the user's
// command the installer's rights.
constexpr int kExitNoLoginUser = 1;

constexpr std::string_view kUsage =
    "usage: loginrun <program> [argument...]\n"
    "Runs the program (no shell, no search) wholly as the login user.\n"
    "Exit status: the program's (128 + signal), 127 when it cannot start, 1 without a login user.\n";

}  // namespace

int main(int argc, char** argv) {
    if (insttools::answeredHelp(argc, argv, kUsage)) return 0;
    if (argc < 2) {
        std::printf("%s\nThe tool execute command as real user.\n", whatstring + 4);
        return 0;
    }
    try {
        const auto user = orvel::loginUser();
        if (!user) {
            orvel::logLine(orvel::LogLevel::Error, "<!> failed to get login user name.");
            return kExitNoLoginUser;
        }
        std::optional<orvel::UserAccount> switchTo;
        // Run for the user by root, the command acts in the user's places, not root's.
        const std::vector<std::string> environment =
            ::geteuid() == 0 ? insttools::environmentForUser(orvel::ownEnvironment(), *user)
                             : orvel::ownEnvironment();
        if (::geteuid() == 0) {
            switchTo = user;
        } else if (::geteuid() != user->uid) {
            orvel::logFormatted(orvel::LogLevel::Error,
                                "<!> failed to set effective user ID. uid[%i] user[%s].", int(user->uid),
                                user->name.c_str());
            return kExitNoLoginUser;
        }
        return insttools::runCommand(std::vector<std::string>(argv + 1, argv + argc), switchTo, environment);
    } catch (const std::exception& e) {
        orvel::logFormatted(orvel::LogLevel::Error,
                            "<!> unexpected exception: name[std::exception] reason[%s].", e.what());
        return insttools::kExitCannotStart;
    }
}
