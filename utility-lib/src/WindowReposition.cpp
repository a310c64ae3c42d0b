#include "Borrin/ViewGeometry.h"

#include <optional>

#include <orvel/ui/application.h>

namespace borrin::XWindowCarbon {

namespace {

using orvel::ui::Rect;

// Centred on the area; a window wider than it keeps the area's left edge.
NSPoint CenteredOn(const Rect& area, const orvel::ui::Size& size, bool alignWhenWider) {
    const double x =
        alignWhenWider && size.width > area.width() ? area.x() : area.x() + (area.width() - size.width) / 2;
    return {x, area.y() + (area.height() - size.height) / 2};
}

// Centred across, a fifth of the area's height above the window.
NSPoint InAlertPosition(const Rect& area, const orvel::ui::Size& size) {
    return {area.x() + (area.width() - size.width) / 2, area.maxY() - area.height() / 5 - size.height};
}

std::optional<NSPoint> PlaceFor(std::uint32_t method, const orvel::ui::Size& size,
                                const orvel::ui::Window* parent) {
    const auto& app = orvel::ui::Application::shared();
    switch (method) {
        case kWindowCenterOnMainScreen:
            if (app.screens().empty()) return std::nullopt;
            return CenteredOn(app.mainScreen().visibleFrame, size, false);
        case kWindowAlertPositionOnMainScreen:
            if (app.screens().empty()) return std::nullopt;
            return InAlertPosition(app.mainScreen().visibleFrame, size);
        case kWindowCenterOnParentWindow:
            if (!parent) return std::nullopt;
            return CenteredOn(parent->frame(), size, true);
        case kWindowAlertPositionOnParentWindow:
            if (!parent) return std::nullopt;
            return InAlertPosition(parent->frame(), size);
        case kWindowCascadeOnParentWindow: {
            if (!parent) return std::nullopt;
            // Far enough that the parent's title bar stays in sight.
            const double step = orvel::ui::Window::kTitleBarHeight;
            return NSPoint{parent->frame().x() + step, parent->frame().maxY() - step - size.height};
        }
        default:
            return std::nullopt;
    }
}

}  // namespace

bool reposition(orvel::ui::Window* window, std::uint32_t method, const orvel::ui::Window* parent) {
    if (!window) return false;
    const auto place = PlaceFor(method, window->frame().size, parent);
    if (!place) return false;
    window->setFrameOrigin(*place);
    return true;
}

}  // namespace borrin::XWindowCarbon
