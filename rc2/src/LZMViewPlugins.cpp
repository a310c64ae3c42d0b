// Plain views, boxes, tab views and text views.
#include "LZMPlugins.h"
#include "orvel/ui/box.h"
#include "orvel/ui/scroll_view.h"
#include "orvel/ui/tab_view.h"

using orvel::ui::Object;

namespace rc2 {

// Translates the tooltip of a view and the further texts of boxes, tab views and text views. The
// three derived plug-ins run the plain view step first and go on to their own text only if it did
// not fail, so the tooltip is handled in one place. The plain view plug-in accepts boxes, tab
// views and text views as well, and the host stops at the first plug-in that accepts, so a more
// specific plug-in has to stand before it in the loaded list.
bool OvRc2LZMViewPlugin::isTarget(Object& object) {
    return dynamic_cast<orvel::ui::View*>(&object) != nullptr;
}

std::int32_t OvRc2LZMViewPlugin::executeWithObject(Object& object, OvPluginHost&,
                                                   OvContextInfo* contextInfo) {
    // Derived plug-ins pass their own objects here, so these must be views too, or the cast throws
    // std::bad_cast.
    auto& view = dynamic_cast<orvel::ui::View&>(object);
    view.setToolTip(localized(view.toolTip(), contextInfo));
    return kRc2Success;
}

bool OvRc2LZMBoxPlugin::isTarget(Object& object) { return dynamic_cast<orvel::ui::Box*>(&object) != nullptr; }

std::int32_t OvRc2LZMBoxPlugin::executeWithObject(Object& object, OvPluginHost& sender,
                                                  OvContextInfo* contextInfo) {
    // The qualified name calls the base step directly, without another dispatch through the host.
    const std::int32_t result = OvRc2LZMViewPlugin::executeWithObject(object, sender, contextInfo);
    if (Rc2Failed(result)) return result;
    auto& box = dynamic_cast<orvel::ui::Box&>(object);
    box.setTitle(localized(box.title(), contextInfo));
    return result;
}

bool OvRc2LZMTabViewPlugin::isTarget(Object& object) {
    return dynamic_cast<orvel::ui::TabView*>(&object) != nullptr;
}

std::int32_t OvRc2LZMTabViewPlugin::executeWithObject(Object& object, OvPluginHost& sender,
                                                      OvContextInfo* contextInfo) {
    const std::int32_t result = OvRc2LZMViewPlugin::executeWithObject(object, sender, contextInfo);
    if (Rc2Failed(result)) return result;
    // Tab labels are the texts handled here; the views inside the pages are not visited.
    for (const auto& item : dynamic_cast<orvel::ui::TabView&>(object).items()) {
        item->setLabel(localized(item->label(), contextInfo));
    }
    return result;
}

bool OvRc2LZMTextPlugin::isTarget(Object& object) {
    return dynamic_cast<orvel::ui::TextView*>(&object) != nullptr;
}

std::int32_t OvRc2LZMTextPlugin::executeWithObject(Object& object, OvPluginHost& sender,
                                                   OvContextInfo* contextInfo) {
    const std::int32_t result = OvRc2LZMViewPlugin::executeWithObject(object, sender, contextInfo);
    if (Rc2Failed(result)) return result;
    auto& text = dynamic_cast<orvel::ui::TextView&>(object);
    // The whole content is one key.
    text.setString(localized(text.string(), contextInfo));
    return result;
}

}  // namespace rc2
