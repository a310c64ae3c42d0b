// Views, windows, tables, boxes and tab views: recorded, and boxes and tab views widened to
// their title or tabs.
#include <algorithm>

#include "ARMPlugins.h"
#include "orvel/ui/box.h"
#include "orvel/ui/tab_view.h"
#include "orvel/ui/table_view.h"
#include "orvel/ui/window.h"

using orvel::ui::Object;
using orvel::ui::Rect;

namespace rc2 {

namespace {

// Tabs need their labels' widths plus this much for the ends.
constexpr float kTabEnds = 60;

// Common ending for boxes and tab views. The frames are recorded even when they are equal; only
// the returned status tells the two cases apart.
std::int32_t Recorded(const Rect& oldFrame, const Rect& newFrame, Object& who, OvContextInfo* contextInfo) {
    OvRc2ARMBasePlugin::setOldFrame(oldFrame, newFrame, &who, contextInfo);
    return newFrame != oldFrame ? kRc2FrameChanged : kRc2Success;
}

}  // namespace

bool OvRc2ARMViewPlugin::isTarget(Object& object) {
    return dynamic_cast<orvel::ui::View*>(&object) != nullptr;
}

// Handing over the same frame twice records the view as unchanged. Nothing is measured, so an
// object handled here keeps its size; table views are forwarded to this method as well.
std::int32_t OvRc2ARMViewPlugin::executeWithObject(Object& object, OvPluginHost&,
                                                   OvContextInfo* contextInfo) {
    const Rect frame = dynamic_cast<orvel::ui::View&>(object).frame();
    setOldFrame(frame, frame, &object, contextInfo);
    return kRc2Success;
}

bool OvRc2ARMWindowPlugin::isTarget(Object& object) {
    return dynamic_cast<orvel::ui::Window*>(&object) != nullptr;
}

// Does the same as the view plug-in but casts to Window, which is why it derives from the base and
// not from the view plug-in.
std::int32_t OvRc2ARMWindowPlugin::executeWithObject(Object& object, OvPluginHost&,
                                                     OvContextInfo* contextInfo) {
    const Rect frame = dynamic_cast<orvel::ui::Window&>(object).frame();
    setOldFrame(frame, frame, &object, contextInfo);
    return kRc2Success;
}

bool OvRc2ARMTableViewPlugin::isTarget(Object& object) {
    return dynamic_cast<orvel::ui::TableView*>(&object) != nullptr;
}

std::int32_t OvRc2ARMTableViewPlugin::executeWithObject(Object& object, OvPluginHost& sender,
                                                        OvContextInfo* contextInfo) {
    return OvRc2ARMViewPlugin::executeWithObject(object, sender, contextInfo);
}

bool OvRc2ARMBoxPlugin::isTarget(Object& object) { return dynamic_cast<orvel::ui::Box*>(&object) != nullptr; }

// The box is recorded whether or not it is widened; a separator, or a box with no title or an
// empty one, simply keeps its frame.
std::int32_t OvRc2ARMBoxPlugin::executeWithObject(Object& object, OvPluginHost&, OvContextInfo* contextInfo) {
    auto& box = dynamic_cast<orvel::ui::Box&>(object);
    const Rect old = box.frame();
    if (box.boxType() != orvel::ui::BoxType::Separator &&
        box.titlePosition() != orvel::ui::TitlePosition::NoTitle && !box.title().empty()) {
        // The title's left inset is counted once for each side. A title 90 wide that starts at 12
        // needs 90 + 24 = 114, so a box of 100 grows to 114 and one of 130 stays.
        const double needed =
            orvel::ui::measureText(box.title(), box.titleFont()).width + 2 * box.titleRect().x();
        // Sets the size alone, with the old height, so the box grows in width only.
        if (old.width() < needed) box.setFrameSize({needed, old.height()});
    }
    return Recorded(old, box.frame(), box, contextInfo);
}

bool OvRc2ARMTabViewPlugin::isTarget(Object& object) {
    return dynamic_cast<orvel::ui::TabView*>(&object) != nullptr;
}

std::int32_t OvRc2ARMTabViewPlugin::executeWithObject(Object& object, OvPluginHost&,
                                                      OvContextInfo* contextInfo) {
    auto& tabView = dynamic_cast<orvel::ui::TabView&>(object);
    const Rect old = tabView.frame();
    const auto type = tabView.tabViewType();
    // Only tabs along the top or bottom edge take the width.
    if (type == orvel::ui::TabViewType::TopTabs || type == orvel::ui::TabViewType::BottomTabs) {
        // Stays 0 when there are no items, in which case only the allowance for the ends is
        // required.
        float needed = 0;
        for (const auto& item : tabView.items()) {
            needed += static_cast<float>(tabView.sizeOfLabel(*item, false).width);
        }
        // Added once for the whole row, not per tab: labels of 50, 70 and 80 need 200 + 60 = 260,
        // so a tab view 240 wide is widened to 260.
        needed += kTabEnds;
        if (old.width() < needed) tabView.setFrameSize({needed, old.height()});
    }
    // Tab views of other types get here with their frame unchanged, so they are recorded too and
    // report plain success.
    return Recorded(old, tabView.frame(), tabView, contextInfo);
}

}  // namespace rc2
