/*
 * Maps a finished Connection, or the current edit mode, to the next page or road step, through
 * functions that keep no state and ask nothing of the adapter.
 */
#include "ConnectionRoute.h"

#include "Adapter/AdapterController.h"
#include "AdapterSequences.h"
#include "PageIdentifiers.h"

namespace lumetra {

std::optional<int> pageAfterConnecting(const Connection& connection) {
    if (!connection.configurationRead) return pages::kCameraMissing;
    if (!connection.signedIn.value_or(false)) return pages::kEnterPassword;
    return std::nullopt;
}

int cameraMissingBackPage(int editMode) {
    return editMode == AdapterController::kEditImported ? pages::kSelectHardware : pages::kSelectAction;
}

RoadStart roadStartAfterConnecting(const Connection& connection) {
    if (!connection.configurationRead) return RoadStart::ConfigurationUnread;
    // Tested before the dereference below: signedIn is empty when the configuration was read but
    // no sign-in was tried.
    if (!connection.signedIn) return RoadStart::Stopped;
    return *connection.signedIn ? RoadStart::SignedIn : RoadStart::PasswordRefused;
}

}  // namespace lumetra
