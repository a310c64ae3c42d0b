#include "EventSending.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include <orvel/local_messages.h>

#include "Borrin/XStringPath.h"
#include "EventHandlers.h"

namespace borrin {

namespace {

// About a minute, as long as the event manager's default wait.
constexpr std::chrono::seconds kDefaultTimeout{60};

OSErr ResultOf(const orvel::LocalMessageError& error) {
    switch (error.kind()) {
        case orvel::LocalMessageError::Kind::Refused:
            return errAEPrivilegeError;
        case orvel::LocalMessageError::Kind::NotAnswered:
            return errAEEventNotHandled;
        case orvel::LocalMessageError::Kind::NotListening:
            break;
        case orvel::LocalMessageError::Kind::Broken:
            return errAETimeout;
    }
    return connectionInvalid;
}

EventAnswer Exchange(const HeldProcess& target, const std::string& name, const AppleEvent& event,
                     bool wantsReply) {
    // The process's own events go straight to its table: waiting on its own socket would stall it.
    if (target.pid == getpid()) return HandleEvent(event);
    try {
        const auto address = orvel::localMessageAddress(target.executableName, target.owner, target.pid);
        const std::string body =
            orvel::sendLocalRequest(address, {name, EncodeEvent(event, wantsReply)}, kDefaultTimeout);
        auto answer = DecodeAnswer(body);
        return answer ? std::move(*answer) : EventAnswer{errAECorruptData, {}};
    } catch (const orvel::LocalMessageError& error) {
        return {ResultOf(error), {}};
    } catch (const std::invalid_argument&) {
        return {paramErr, {}};  // a body or socket path beyond the messages' bounds
    } catch (const std::exception&) {
        return {errAETimeout, {}};  // no socket to be had
    }
}

}  // namespace

OSErr SendToHeldProcess(const HeldProcess& target, const AppleEvent& event, AppleEvent* reply) {
    const auto name = EventName(event.eventClass, event.eventID);
    if (!name) return paramErr;
    // Only to the sender's own user; root addresses every user's processes (the uninstaller
    // quits every user's applications). The receiving server checks its peer's uid as well.
    if (geteuid() != 0 && target.owner != geteuid()) return errAEPrivilegeError;
    EventAnswer answer = Exchange(target, *name, event, reply != nullptr);
    const bool quit = event.eventClass == kCoreEventClass && event.eventID == kAEQuitApplication;
    if (quit && (answer.result == connectionInvalid || answer.result == errAEEventNotHandled) &&
        target.pid != getpid()) {
        return SignalHeldProcess(target, SIGTERM) ? noErr : procNotFound;
    }
    if (answer.result == noErr && reply)
        *reply = AppleEvent{kCoreEventClass, kAEAnswer, std::move(answer.parameters)};
    return answer.result;
}

OSErr UnheldTargetResult(pid_t pid) {
    // Another user's process cannot be held (its executable is not ours to read), yet it runs:
    // the send is refused rather than missing. /proc/<pid> belongs to the process's effective user.
    struct stat folder {};
    if (geteuid() != 0 && stat(("/proc/" + std::to_string(pid)).c_str(), &folder) == 0 &&
        folder.st_uid != geteuid())
        return errAEPrivilegeError;
    return procNotFound;
}

bool SendToApplication(const std::string& path, const AppleEvent& event) {
    FSRef reference;
    ProcessSerialNumber process;
    if (!XStringPath::getFSRef(path, &reference) || !FSGetProcessSerialNumber(&reference, &process))
        return false;
    const auto pid = static_cast<pid_t>(process.lowLongOfPSN);
    const auto held = HoldProcess(pid, &reference);
    return ReportSend(held ? SendToHeldProcess(*held, event, nullptr) : UnheldTargetResult(pid));
}

bool ReportSend(OSErr result) {
    if (result == noErr) return true;
    std::fprintf(stderr, "AESend error: %d\n", result);
    return false;
}

}  // namespace borrin
