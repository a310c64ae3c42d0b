/*
 * Places a box by two position codes when sizeToFit runs: outfit first moves the box within its
 * superview, then infit moves the direct subviews of its content view. Both steps take the new
 * origin from PlacedOrigin, keep the size, and hold the settings of the view they move off while
 * its frame changes. Drawing adds a design-time outline over what the base box draws; the line
 * class uses the same outline helper.
 */
#include "Rc2/OvRc2MagicBox.h"

#include "Placement.h"
#include "ViewSettingsOff.h"
#include "orvel/ui/application.h"
#include "orvel/ui/control_metrics.h"
#include "orvel/ui/text_metrics.h"

using orvel::ui::Point;
using orvel::ui::Rect;

OvRc2MagicBox::OvRc2MagicBox(Rect frame) : Box(frame) { initAddedProperties(); }

void OvRc2MagicBox::initAddedProperties() {
    // Through the base's setters: this class's own refuse every change.
    Box::setBorderType(orvel::ui::BorderType::None);
    Box::setBoxType(orvel::ui::BoxType::OldStyle);
    Box::setTitlePosition(orvel::ui::TitlePosition::NoTitle);
    outfitType_ = 0;
    infitType_ = 0;
}

// Skips initAddedProperties, so the look and the two codes are left for the loader's attribute
// setters to fill in.
OvRc2MagicBox::OvRc2MagicBox(Archived) {}

namespace rc2 {

// The codes add up from one per edge or axis: 3 is left (1) with top (2), 12 is right (4) with
// bottom (8), 48 is both centres. A sum of opposites such as 5 has no case and keeps the origin.
// For a container 400 wide and a frame 100 wide, right is 300 and centreX is the container's x
// plus 150.
Point PlacedOrigin(const Rect& f, const Rect& c, std::int32_t code) {
    const double left = 0, right = c.width() - f.width(), bottom = 0, top = c.height() - f.height();
    // Only the centre codes add the container's bounds origin.
    const double centreX = c.x() + c.width() * 0.5 - f.width() * 0.5;
    const double centreY = c.y() + c.height() * 0.5 - f.height() * 0.5;
    switch (code) {
        case 1:
            return {left, f.y()};
        case 2:
            return {f.x(), top};
        case 3:
            return {left, top};
        case 4:
            return {right, f.y()};
        case 6:
            return {right, top};
        case 8:
            return {f.x(), bottom};
        case 9:
            return {left, bottom};
        case 12:
            return {right, bottom};
        case 16:
            return {centreX, f.y()};
        case 32:
            return {f.x(), centreY};
        case 48:
            return {centreX, centreY};
        default:
            return f.origin;
    }
}

bool IsDesigningInterfaces() {
    const orvel::ui::Application& application = orvel::ui::Application::shared();
    return application.hasKey("isTestingInterface") &&
           !application.valueForKey("isTestingInterface").toBool();
}

void DrawDesignOutline(orvel::ui::Canvas& canvas, const Rect& rect, const Rect& bounds,
                       std::string_view label) {
    // On a partial redraw the outline would frame the dirty part instead of the view.
    if (rect != bounds || !IsDesigningInterfaces()) return;
    const orvel::ui::Color red{1, 0, 0, 1};
    const Rect outline = orvel::ui::insetBy(rect, 1, 1);
    canvas.setStrokeColor(red);
    canvas.setLineWidth(0.5);
    canvas.strokeRect(outline);
    canvas.setFillColor({1, 0, 0, 0.2});
    canvas.fillRect(outline);
    if (label.empty()) return;
    const orvel::ui::TextStyle style{orvel::ui::systemFont(orvel::ui::ControlSize::Small),
                                     {0.25, 0.25, 0.25, 1},
                                     false,
                                     orvel::ui::TextAlignment::Center,
                                     false};
    const double height = orvel::ui::measureText(label, style.font).height;
    canvas.drawText(label, Rect{rect.x(), rect.midY() - height / 2, rect.width(), height}, style);
}

}  // namespace rc2

void OvRc2MagicBox::draw(orvel::ui::Canvas& canvas, const Rect& dirty) {
    Box::draw(canvas, dirty);
    drawForIBWithRect(canvas, dirty);
}

void OvRc2MagicBox::drawForIBWithRect(orvel::ui::Canvas& canvas, const Rect& rect) {
    rc2::DrawDesignOutline(canvas, rect, bounds(), "Magic Box");
}

void OvRc2MagicBox::sizeToFit() {
    outfit();
    infit();
}

void OvRc2MagicBox::outfit() {
    orvel::ui::View* parent = superview();
    if (outfitType_ == 0 || parent == nullptr) return;
    {
        // The inner block ends before the superview is displayed, so the box has its own settings
        // back by then.
        const rc2::ViewSettingsOff off(*this);
        const Rect placed{rc2::PlacedOrigin(frame(), parent->bounds(), outfitType_), frame().size};
        if (placed != frame()) setFrame(placed);
    }
    parent->display();
}

// Each subview is placed on its own against the same container, so with code 48 two subviews both
// end up in the centre, one over the other.
void OvRc2MagicBox::infit() {
    if (infitType_ == 0 || !contentView()) return;
    const Rect container = contentView()->bounds();
    for (const auto& view : contentView()->subviews()) {
        const rc2::ViewSettingsOff off(*view);
        const Rect placed{rc2::PlacedOrigin(view->frame(), container, infitType_), view->frame().size};
        if (placed != view->frame()) view->setFrame(placed);
    }
}
