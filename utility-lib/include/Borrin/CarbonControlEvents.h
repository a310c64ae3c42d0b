// The control helpers of the older user-interface toolbox that reach past the control: the command
// id an event carries, and the reference constant of the window a control is in.
#pragma once

#include <cstdint>

#include <orvel/ui/control.h>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace borrin {

// An event of the older toolbox; the toolkit's events carry no parameters, so any pointer does.
using EventRef = const void*;

// The command id of the event's control: 0 in every case (the toolkit's events carry none).
std::uint32_t EventGetControlCommandID(EventRef event);

// The reference constant of the control's window (Window::referenceConstant), 0 when the control
// is in no window.
std::uintptr_t ControlGetWindowRefCon(const orvel::ui::Control* control);

}  // namespace borrin

#pragma GCC visibility pop
