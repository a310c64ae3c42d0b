/*
 * Chains two notifications: the possession faculty signal starts the hardware query, and the
 * hardware type signal passes its outcome to the page's callback. Both observers are registered
 * under the same owner and hold the session by reference, so the session must outlive them.
 */
#include "LMHardwareTypeQuery.h"

#include "Adapter/AdapterController.h"
#include "Adapter/PrintProfileXML.h"
#include "LMSignalPayload.h"
#include "orvel/notification_center.h"

namespace lumetra {

namespace {

// When the query failed, only the first adapter model passes.
constexpr int kFlagsWithoutAnswer = PrintProfileXML::kFirstModelFlag;

}  // namespace

void observeHardwareTypeQuery(AdapterController& session, const void* owner,
                              std::function<void(bool succeeded, int flags)> answered) {
    auto& center = orvel::NotificationCenter::defaultCenter();
    center.addObserver(
        signals::kGetPossessionFaculty, nullptr, [&session](const auto&) { session.queryHardwareType(); },
        owner);
    center.addObserver(
        signals::kGetNetworkHardwareType, nullptr,
        [&session, answered = std::move(answered)](const orvel::Notification& note) {
            // The session's flags are read only after a success; otherwise the constant stands in
            // for them.
            const bool succeeded = signalSucceeded(note);
            answered(succeeded, succeeded ? session.hardwareTypeFlags() : kFlagsWithoutAnswer);
        },
        owner);
}

}  // namespace lumetra
