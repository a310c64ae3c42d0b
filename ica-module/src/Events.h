// The handling of a camera's events and the notifications they become.
#pragma once

#include <cstdint>

#include "ICAHost/ICADeviceModule.h"

namespace kavrel {

class CPTPHandler;
struct EventRecord;

// Handles one event: brings the object tree in step and stores and notifies it. The camera's part
// runs on the calling thread; the host's part is queued to the host's loop.
ICAError processEvent(CPTPHandler& handler, const EventRecord& event);
// Notifies `object` with the notification type of `eventCode`; kICAUnsupportedEvent (nothing
// sent) for a code without one.
ICAError SendICANotification(ICAObject object, uint16_t eventCode);
// The stored event whose cookie is the message's data type, copied into the message's data
// (its container's length in bytes); kICAParamError when it is not stored or does not fit.
ICAError PTPEventGetData(CPTPHandler& handler, ICAMessage& message);

}  // namespace kavrel
