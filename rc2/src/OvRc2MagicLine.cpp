/*
 * Pulls the siblings that share a separator line's vertical band up to the line when sizeToFit
 * runs, while the line itself stays put. The bits of fitType choose which sides take part, and a
 * sibling that starts at exactly the line's x is left alone.
 */
#include "Rc2/OvRc2MagicLine.h"

#include "Placement.h"
#include "ViewSettingsOff.h"

using orvel::ui::Rect;

OvRc2MagicLine::OvRc2MagicLine(Rect frame) : Box(frame) { initAddedProperties(); }

void OvRc2MagicLine::initAddedProperties() {
    setBorderType(orvel::ui::BorderType::None);
    setBoxType(orvel::ui::BoxType::Separator);
    setTitlePosition(orvel::ui::TitlePosition::NoTitle);
    lineType_ = 1;
    fitType_ = kFitLeft;
    offset_ = 9;
}

void OvRc2MagicLine::draw(orvel::ui::Canvas& canvas, const Rect& dirty) {
    Box::draw(canvas, dirty);
    drawForIBWithRect(canvas, dirty);
}

void OvRc2MagicLine::drawForIBWithRect(orvel::ui::Canvas& canvas, const Rect& rect) {
    rc2::DrawDesignOutline(canvas, rect, bounds(), {});
}

OvRc2MagicLine::OvRc2MagicLine(Archived) {}

void OvRc2MagicLine::sizeToFit() {
    orvel::ui::View* parent = superview();
    if (parent == nullptr) return;
    const Rect line = frame();
    // A copy: moving a view leaves the list as it is, but the walk should not depend on that.
    const auto siblings = parent->subviews();
    for (const auto& view : siblings) {
        if (view.get() == this) continue;
        const Rect v = view->frame();
        // In the line's band and not touching it.
        if (!orvel::ui::intersects(Rect{{line.x(), v.y()}, v.size}, line) || orvel::ui::intersects(v, line))
            continue;
        const rc2::ViewSettingsOff off(*view);
        if (v.x() < line.x() && (fitType_ & kFitLeft)) {
            // For a line at x 100, a sibling 60 wide and an offset of 9, the new x is 49 and the
            // right edge lands at 109.
            view->setFrameOrigin({line.x() - v.width() + offset_, v.y()});
        } else if (v.x() > line.x() && (fitType_ & kFitRight)) {
            view->setFrameOrigin({line.maxX(), v.y()});
        }
    }
}
