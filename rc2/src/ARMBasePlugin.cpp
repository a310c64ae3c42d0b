/*
 * Gives auto-resize-and-move plug-ins their shared type string, defaults that refuse every object
 * and report failure, and a helper that records a frame change.
 */
#include "ARMPlugins.h"
#include "Rc2/OvRc2ContextInfo.h"

namespace rc2 {

std::string OvRc2ARMBasePlugin::pluginType() const { return "ARM Plugin"; }

bool OvRc2ARMBasePlugin::isTarget(orvel::ui::Object&) { return false; }

std::int32_t OvRc2ARMBasePlugin::executeWithObject(orvel::ui::Object&, OvPluginHost&, OvContextInfo*) {
    // 4099 lies above kRc2LastSuccess (4096), so Rc2Failed holds.
    return kRc2NotImplemented;
}

void OvRc2ARMBasePlugin::setOldFrame(const orvel::ui::Rect& oldFrame, const orvel::ui::Rect& newFrame,
                                     orvel::ui::Object* who, OvContextInfo* contextInfo) {
    auto* record = dynamic_cast<OvRc2ARMPluginContextInfo*>(contextInfo);
    // A null or different kind of record is left untouched.
    if (record == nullptr) return;
    record->setOldFrame(oldFrame);
    record->setNewFrame(newFrame);
    record->setWho(who);
}

}  // namespace rc2
