// Layout helpers the pages run after setting their localised texts: controls fit their texts and
// then stay lined up, side by side or stacked.
#pragma once

#include <vector>

namespace orvel::ui {
class Control;
class View;
}  // namespace orvel::ui

namespace lumetra {

// Sizes the control to fit, but never narrower than it was.
void sizeToFitIfWidened(orvel::ui::Control& control);
// Views side by side, left to right: each is sized and moved right by what the views before it
// gained; one that would cross its superview's right edge is cut there, with its subviews.
void alignmentLeftToRight(const std::vector<orvel::ui::View*>& views);
// Views stacked top to bottom: a label that needs more lines grows downwards and every view after
// it moves down by the total growth above it. Missing views (null) are passed over.
void alignmentTopToBottom(const std::vector<orvel::ui::View*>& views);

// The two sizing rules the alignments apply to each view.
void controlSizing(orvel::ui::Control& control);
void viewSizingForWidth(orvel::ui::View& view);

}  // namespace lumetra
