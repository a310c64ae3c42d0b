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

// The screen holding most of the frame (the main screen when none does); nothing without screens.
const orvel::ui::Screen* ScreenOf(const Rect& frame) {
    const auto& screens = orvel::ui::Application::shared().screens();
    if (screens.empty()) return nullptr;
    const orvel::ui::Screen* best = &screens.front();
    double bestArea = 0;
    for (const auto& screen : screens) {
        const Rect common = orvel::ui::intersection(screen.frame, frame);
        if (common.width() * common.height() > bestArea) {
            bestArea = common.width() * common.height();
            best = &screen;
        }
    }
    return best;
}

// A title bar's height right of and below the corner, so that the title bar above stays in sight.
NSPoint Cascaded(double left, double top, const orvel::ui::Size& size) {
    const double step = orvel::ui::Window::kTitleBarHeight;
    return {left + step, top - step - size.height};
}

// Cascaded on the area from its top-left corner, or, unless starting afresh, from the frontmost
// other window shown there; a place that would leave the area starts at its corner again.
NSPoint CascadeOn(const Rect& area, const orvel::ui::Size& size, const orvel::ui::Window* placed,
                  bool afresh) {
    const NSPoint first = Cascaded(area.x(), area.maxY(), size);
    if (afresh) return first;
    for (const auto& shown : orvel::ui::Application::shared().windows()) {
        if (shown.get() == placed || !shown->isVisible()) continue;
        const Rect frame = shown->frame();
        // Its top-left corner on the area (a window at the area's top edge counts).
        if (frame.x() < area.x() || frame.x() >= area.maxX() || frame.maxY() <= area.y() ||
            frame.maxY() > area.maxY())
            continue;
        const NSPoint next = Cascaded(frame.x(), frame.maxY(), size);
        const bool inside = next.x + size.width <= area.maxX() && next.y >= area.y();
        return inside ? next : first;
    }
    return first;
}

std::optional<NSPoint> PlaceFor(std::uint32_t method, const orvel::ui::Window* window,
                                const orvel::ui::Window* parent) {
    const auto& app = orvel::ui::Application::shared();
    const orvel::ui::Size size = window->frame().size;
    const bool onParent =
        method == kWindowCenterOnParentWindow || method == kWindowCascadeOnParentWindow ||
        method == kWindowAlertPositionOnParentWindow || method == kWindowCenterOnParentWindowScreen ||
        method == kWindowCascadeOnParentWindowScreen || method == kWindowAlertPositionOnParentWindowScreen ||
        method == kWindowCascadeStartAtParentWindowScreen;
    if (onParent && !parent) return std::nullopt;
    const bool onMain = method == kWindowCenterOnMainScreen || method == kWindowAlertPositionOnMainScreen ||
                        method == kWindowCascadeOnMainScreen;
    if (onMain && app.screens().empty()) return std::nullopt;
    const orvel::ui::Screen* parentScreen = parent ? ScreenOf(parent->frame()) : nullptr;
    switch (method) {
        case kWindowCenterOnMainScreen:
            return CenteredOn(app.mainScreen().visibleFrame, size, false);
        case kWindowAlertPositionOnMainScreen:
            return InAlertPosition(app.mainScreen().visibleFrame, size);
        case kWindowCascadeOnMainScreen:
            return CascadeOn(app.mainScreen().visibleFrame, size, window, false);
        case kWindowCenterOnParentWindow:
            return CenteredOn(parent->frame(), size, true);
        case kWindowAlertPositionOnParentWindow:
            return InAlertPosition(parent->frame(), size);
        case kWindowCascadeOnParentWindow:
            return Cascaded(parent->frame().x(), parent->frame().maxY(), size);
        case kWindowCenterOnParentWindowScreen:
            if (!parentScreen) return std::nullopt;
            return CenteredOn(parentScreen->visibleFrame, size, false);
        case kWindowAlertPositionOnParentWindowScreen:
            if (!parentScreen) return std::nullopt;
            return InAlertPosition(parentScreen->visibleFrame, size);
        case kWindowCascadeOnParentWindowScreen:
        case kWindowCascadeStartAtParentWindowScreen:
            if (!parentScreen) return std::nullopt;
            return CascadeOn(parentScreen->visibleFrame, size, window,
                             method == kWindowCascadeStartAtParentWindowScreen);
        default:
            return std::nullopt;
    }
}

}  // namespace

bool reposition(orvel::ui::Window* window, std::uint32_t method, const orvel::ui::Window* parent) {
    if (!window) return false;
    const auto place = PlaceFor(method, window, parent);
    if (!place) return false;
    window->setFrameOrigin(*place);
    return true;
}

}  // namespace borrin::XWindowCarbon
