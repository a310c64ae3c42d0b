// What a load announces to the windows that show it: its start, its progress and its end.
#pragma once

#include "orvel/signal.h"

namespace qn {

// Emitted on the main thread by the one that loads (the load controller), each after the value it
// announces has changed.
struct QNLoadNotices {
    orvel::Signal<> willStartLoadItems;
    orvel::Signal<> progressMaxValueDidSet;
    orvel::Signal<> progressCurrentValueDidChange;
    orvel::Signal<> didEndLoadItems;
};

}  // namespace qn
