/*
 * Answers two control queries: a constant command ID of 0, and the reference constant of a
 * control's window, or 0 without one.
 */
#include "Borrin/CarbonControlEvents.h"

#include <orvel/ui/window.h>

namespace borrin {

std::uint32_t EventGetControlCommandID(EventRef) { return 0; }

std::uintptr_t ControlGetWindowRefCon(const orvel::ui::Control* control) {
    const orvel::ui::Window* window = control ? control->window() : nullptr;
    return window ? window->referenceConstant() : 0;
}

}  // namespace borrin
