// The box of a check box or the circle of a radio button with the mark of its state, as buttons
// and the cells of tables and matrices draw them.
#pragma once

#include "orvel/ui/button.h"
#include "orvel/ui/canvas.h"

namespace orvel::ui::detail {

inline constexpr double kChoiceMarkSize = 14;

// `mark` is the kChoiceMarkSize square; `state` is OffState, OnState or MixedState.
void drawChoiceMark(Canvas& canvas, const Rect& mark, ButtonType type, int state);

}  // namespace orvel::ui::detail
