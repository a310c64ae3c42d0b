// This process's installed event handlers, served on its own local-message socket.
#pragma once

#include "EventWire.h"

namespace borrin {

// Runs the installed handler of the event now, on the calling thread; errAEEventNotHandled when
// none is installed. A handler's own failure travels in the reply.
EventAnswer HandleEvent(const AppleEvent& event);

}  // namespace borrin
