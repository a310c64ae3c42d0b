/*
 * Turns one operation, with its tables and bundles, into calls on the two shared hosts. A
 * controller first reads the operation from its context record, and 0 ends the work with success.
 * The tables and bundles are then repacked into a localisation context, and views and windows also
 * get one auto-resize-and-move context for the whole run. Each content view becomes a layout tree
 * that goes through the same recursive walk, translating a view before measuring it. The first
 * failing status ends the run and is returned, and changes made up to then stay.
 */
#include "ControllerPlugins.h"

#include "PluginRecords.h"
#include "Rc2/OvRc2Item.h"
#include "Rc2/OvRc2PluginHosts.h"
#include "orvel/ui/menu.h"
#include "orvel/ui/view.h"
#include "orvel/ui/window.h"

using orvel::ui::Object;
using orvel::ui::Rect;

namespace rc2 {

std::string OvRc2ControllerPlugin::pluginType() const { return "OvRc2ControlCenter"; }

// The base accepts no object; the controllers for menus, views and windows override this with
// their own type tests.
bool OvRc2ControllerPlugin::isTarget(Object&) { return false; }

std::int32_t OvRc2ControllerPlugin::executeWithObject(Object&, OvPluginHost&, OvContextInfo*) {
    return kRc2NotImplemented;
}

namespace {

// The operation is a set of bits, so this test and the next can both hold for one call.
bool Localizes(std::int32_t operation) { return (operation & kRc2OperationLocalize) != 0; }
bool Resizes(std::int32_t operation) { return (operation & kRc2OperationAutoResizeAndMove) != 0; }

}  // namespace

// A context that yields no controller record counts as operation 0, which the controllers take as
// nothing to do.
std::int32_t OvRc2ControllerPlugin::operationWithContextInfo(OvContextInfo* contextInfo) {
    const auto* record = RecordAs<OvRc2ControllerPluginContextInfo>(contextInfo);
    return record ? record->operation() : 0;
}

// Returns a reference, not a copy: the caller must not keep it longer than the record inside the
// context.
const Rc2TableList& OvRc2ControllerPlugin::tablesWithContextInfo(OvContextInfo* contextInfo) {
    const auto* record = RecordAs<OvRc2ControllerPluginContextInfo>(contextInfo);
    return record ? record->tables() : kNoTables;
}

const Rc2BundleList& OvRc2ControllerPlugin::bundlesWithContextInfo(OvContextInfo* contextInfo) {
    const auto* record = RecordAs<OvRc2ControllerPluginContextInfo>(contextInfo);
    return record ? record->bundles() : kNoBundles;
}

bool OvRc2MenuControllerPlugin::isTarget(Object& object) {
    return dynamic_cast<orvel::ui::Menu*>(&object) != nullptr ||
           dynamic_cast<orvel::ui::MenuItem*>(&object) != nullptr;
}

std::int32_t OvRc2MenuControllerPlugin::executeWithObject(Object& object, OvPluginHost&,
                                                          OvContextInfo* contextInfo) {
    const std::int32_t operation = operationWithContextInfo(contextInfo);
    // Has to come before the test below, or an empty operation would be answered with
    // kRc2MenuNeedsLocalise instead of success.
    if (operation == 0) return kRc2Success;
    // Menus have nothing to resize.
    if (!Localizes(operation)) return kRc2MenuNeedsLocalise;
    const auto localization = OvRc2LZMPluginContextInfo::contextInfoWithTables(
        tablesWithContextInfo(contextInfo), bundlesWithContextInfo(contextInfo));
    // If resizing was asked for as well, that bit is ignored. The context is passed as a plain
    // pointer and stays owned by this method until the host returns.
    return OvRc2LZMPluginHost::sharedHost()->handleWithObject(object, localization.get());
}

std::int32_t OvRc2TreeWalkingPlugin::localizeWithItem(OvRc2Item& item, std::int32_t operation,
                                                      OvContextInfo* contextInfoForLocalization,
                                                      OvContextInfo* contextInfoForAutoresizing) {
    std::int32_t result = kRc2Success;
    // An item without subitems skips the recursion. Children go first so that a container is
    // measured only after its contents have their final size.
    if (const auto& subitems = item.subitems()) {
        for (const auto& subitem : *subitems) {
            result =
                localizeWithItem(*subitem, operation, contextInfoForLocalization, contextInfoForAutoresizing);
            if (Rc2Failed(result)) return result;
        }
    }
    orvel::ui::View* view = item.view();
    // An item without a view passes on the status of its last subitem, or success if it had none.
    if (view == nullptr) return result;
    if (Localizes(operation)) {
        // Translating must come before measuring, since the size depends on the text. The status
        // from here replaces the one left by the subitems.
        result = OvRc2LZMPluginHost::sharedHost()->handleWithObject(*view, contextInfoForLocalization);
    }
    // Also the normal way out when only localisation was asked for.
    if (Rc2Failed(result) || !Resizes(operation)) return result;
    result = OvRc2ARMPluginHost::sharedHost()->handleWithObject(*view, contextInfoForAutoresizing);
    // Done after every measuring that did not fail, whether or not the frame changed.
    if (!Rc2Failed(result)) item.refresh();
    return result;
}

bool OvRc2ViewControllerPlugin::isTarget(Object& object) {
    return dynamic_cast<orvel::ui::View*>(&object) != nullptr;
}

std::int32_t OvRc2ViewControllerPlugin::executeWithObject(Object& object, OvPluginHost&,
                                                          OvContextInfo* contextInfo) {
    const std::int32_t operation = operationWithContextInfo(contextInfo);
    if (operation == 0) return kRc2Success;
    const auto localization = OvRc2LZMPluginContextInfo::contextInfoWithTables(
        tablesWithContextInfo(contextInfo), bundlesWithContextInfo(contextInfo));
    const auto autoresizing = OvRc2ARMPluginContextInfo::contextInfo();
    // The tree is held here for the whole walk, because localizeWithItem only borrows its items.
    const auto tree = OvRc2Item::buildTreeWithView(&dynamic_cast<orvel::ui::View&>(object));
    return localizeWithItem(*tree, operation, localization.get(), autoresizing.get());
}

bool OvRc2WindowControllerPlugin::isTarget(Object& object) {
    return dynamic_cast<orvel::ui::Window*>(&object) != nullptr;
}

std::int32_t OvRc2WindowControllerPlugin::executeWithObject(Object& object, OvPluginHost&,
                                                            OvContextInfo* contextInfo) {
    const std::int32_t operation = operationWithContextInfo(contextInfo);
    if (operation == 0) return kRc2Success;
    auto& window = dynamic_cast<orvel::ui::Window&>(object);
    // Asks the window anew on each call. Without a content view both readings are the empty
    // rectangle, so the growth worked out at the end is 0.
    auto contentFrame = [&window] { return window.contentView() ? window.contentView()->frame() : Rect{}; };
    // Must be read before the walk, which may widen the content view.
    const Rect noted = contentFrame();
    // One pair of contexts serves the whole window.
    const auto localization = OvRc2LZMPluginContextInfo::contextInfoWithTables(
        tablesWithContextInfo(contextInfo), bundlesWithContextInfo(contextInfo));
    const auto autoresizing = OvRc2ARMPluginContextInfo::contextInfo();

    std::int32_t result = kRc2Success;
    if (window.contentView()) {
        const auto tree = OvRc2Item::buildTreeWithView(window.contentView().get());
        result = localizeWithItem(*tree, operation, localization.get(), autoresizing.get());
        // Leaves before the drawers and before the window's own frame is adapted.
        if (Rc2Failed(result)) return result;
    }
    for (const auto& drawer : window.drawers()) {
        auto drawerFrame = [&drawer] {
            return drawer->contentView() ? drawer->contentView()->frame() : Rect{};
        };
        // Each drawer is compared with its own starting frame, independently of the window's
        // content.
        const Rect before = drawerFrame();
        if (drawer->contentView()) {
            const auto tree = OvRc2Item::buildTreeWithView(drawer->contentView().get());
            result = localizeWithItem(*tree, operation, localization.get(), autoresizing.get());
            if (Rc2Failed(result)) return result;
        }
        const Rect after = drawerFrame();
        // Only growth in width leads to an adjustment; a drawer whose view kept its width is left
        // alone.
        if (Resizes(operation) && after.width() > before.width()) {
            const orvel::ui::Size grown = after.size;
            // The limit is dealt with before the content size, so the new content size is within
            // it when it is set.
            const orvel::ui::Size maximum = drawer->maxContentSize();
            if (grown.width > maximum.width || grown.height > maximum.height)
                drawer->setMaxContentSize(grown);
            const orvel::ui::Size content = drawer->contentSize();
            if (grown.width > content.width || grown.height > content.height) drawer->setContentSize(grown);
        }
    }
    // The window object itself comes after its views and drawers, and its status replaces theirs.
    if (Localizes(operation))
        result = OvRc2LZMPluginHost::sharedHost()->handleWithObject(window, localization.get());
    if (Rc2Failed(result) || !Resizes(operation)) return result;

    const Rect now = contentFrame();
    // The window takes on the content's difference, not its size: content going from 400 to 430
    // wide adds 30 to whatever width the window has, so its surroundings keep their room.
    const float grownWidth = static_cast<float>(now.width() - noted.width());
    const float grownHeight = static_cast<float>(now.height() - noted.height());
    // Growth in one direction is enough, and both differences are then added to the frame.
    if (grownWidth > 0 || grownHeight > 0) {
        const Rect frame = window.frame();
        window.setFrame({frame.origin, {frame.width() + grownWidth, frame.height() + grownHeight}});
        if (window.contentView()) window.contentView()->setNeedsDisplay(true);
    }
    return result;
}

}  // namespace rc2
