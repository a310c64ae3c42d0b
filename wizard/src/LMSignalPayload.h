// The payload of a controller notification, read safely: a notification without one reads empty.
#pragma once

#include <any>

#include "Adapter/ControllerSignals.h"
#include "orvel/notification_center.h"

namespace lumetra {

inline SignalPayload signalPayload(const orvel::Notification& notification) {
    const auto* payload = std::any_cast<SignalPayload>(&notification.userInfo);
    return payload ? *payload : SignalPayload{};
}

// A controller answer that reports success.
inline bool signalSucceeded(const orvel::Notification& notification) {
    return signalPayload(notification).ok.value_or(false);
}

}  // namespace lumetra
