#include "Rc2/OvRc2MagicBox.h"

#include "Placement.h"
#include "ViewSettingsOff.h"

using orvel::ui::Point;
using orvel::ui::Rect;

OvRc2MagicBox::OvRc2MagicBox(Rect frame) : Box(frame) {
    // Through the base's setters: this class's own refuse every change.
    Box::setBorderType(orvel::ui::BorderType::None);
    Box::setBoxType(orvel::ui::BoxType::OldStyle);
    Box::setTitlePosition(orvel::ui::TitlePosition::NoTitle);
}

OvRc2MagicBox::OvRc2MagicBox(Archived) {}

namespace rc2 {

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

}  // namespace rc2

void OvRc2MagicBox::sizeToFit() {
    outfit();
    infit();
}

void OvRc2MagicBox::outfit() {
    orvel::ui::View* parent = superview();
    if (outfitType_ == 0 || parent == nullptr) return;
    {
        const rc2::ViewSettingsOff off(*this);
        const Rect placed{rc2::PlacedOrigin(frame(), parent->bounds(), outfitType_), frame().size};
        if (placed != frame()) setFrame(placed);
    }
    parent->setNeedsDisplay(true);
}

void OvRc2MagicBox::infit() {
    if (infitType_ == 0 || !contentView()) return;
    const Rect container = contentView()->bounds();
    for (const auto& view : contentView()->subviews()) {
        const rc2::ViewSettingsOff off(*view);
        const Rect placed{rc2::PlacedOrigin(view->frame(), container, infitType_), view->frame().size};
        if (placed != view->frame()) view->setFrame(placed);
    }
}
