// Starting and waiting for the command of the run-as tools.
#include "InstallerTools/RunCommand.h"

#include <system_error>

#include "orvel/log.h"
#include "orvel/processes.h"

namespace insttools {

int runCommand(const std::vector<std::string>& command, const std::optional<orvel::UserAccount>& user) {
    orvel::SpawnRequest request;
    request.program = command.at(0);
    request.arguments.assign(command.begin() + 1, command.end());
    request.environment = orvel::ownEnvironment();
    request.user = user;
    try {
        return orvel::runProcess(request);
    } catch (const std::system_error& e) {
        orvel::logFormatted(orvel::LogLevel::Error, "<!> unexpected exception: name[%s] reason[%s].",
                            "NSInvalidArgumentException", e.what());
        return kExitCannotStart;
    }
}

}  // namespace insttools
