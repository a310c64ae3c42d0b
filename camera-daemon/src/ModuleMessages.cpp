/*
 * Sends one named message with its argument to a given process and turns a failure to deliver,
 * reported by exception, into an errno-style code.
 */
#include "ModuleMessages.h"

#include "orvel/local_messages.h"

#include <cerrno>

namespace nimbrel {

int SendModuleMessage(const orvel::ProcessInfo& target, ModuleMessage message, std::string_view argument) {
    // Indexed by the enum's value, so the order must follow ModuleMessage: DropDevice is 1 and
    // picks "UNPL".
    static const char* const kNames[] = {"laun", "UNPL", "OLMm"};
    // A program serves its messages under its own name, addressed by its process.
    std::string service = target.executable.filename().string();
    try {
        orvel::postLocalNotification(orvel::localMessageAddress(service, target.uid, target.pid),
                                     {kNames[static_cast<int>(message)], std::string(argument)});
        return 0;
    } catch (const orvel::LocalMessageError& error) {
        return error.kind() == orvel::LocalMessageError::Kind::Refused ? EACCES : ECONNREFUSED;
    } catch (const std::exception&) {
        return EINVAL;
    }
}

}  // namespace nimbrel
