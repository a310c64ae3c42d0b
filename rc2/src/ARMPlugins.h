// The auto-resize-and-move plug-ins: each measures one kind of control and grows it to its
// content, never narrower than it was and never in height; the layout tree then moves its
// neighbours and grows its containers.
#pragma once

#include "Rc2/OvPluginClient.h"
#include "orvel/ui/geometry.h"

namespace rc2 {

class OvRc2ARMBasePlugin : public OvPluginClient {
public:
    std::string pluginType() const override;
    bool isTarget(orvel::ui::Object& object) override;
    std::int32_t executeWithObject(orvel::ui::Object& object, OvPluginHost& sender,
                                   OvContextInfo* contextInfo) override;
    // Writes the three into the auto-resize-and-move record; nothing without one.
    static void setOldFrame(const orvel::ui::Rect& oldFrame, const orvel::ui::Rect& newFrame,
                            orvel::ui::Object* who, OvContextInfo* contextInfo);
};

#define RC2_ARM_PLUGIN(Name, Base)                                                      \
    class Name : public Base {                                                          \
    public:                                                                             \
        bool isTarget(orvel::ui::Object& object) override;                              \
        std::int32_t executeWithObject(orvel::ui::Object& object, OvPluginHost& sender, \
                                       OvContextInfo* contextInfo) override;            \
    }

RC2_ARM_PLUGIN(OvRc2ARMViewPlugin, OvRc2ARMBasePlugin);
RC2_ARM_PLUGIN(OvRc2ARMWindowPlugin, OvRc2ARMBasePlugin);
RC2_ARM_PLUGIN(OvRc2ARMTableViewPlugin, OvRc2ARMViewPlugin);
RC2_ARM_PLUGIN(OvRc2ARMBoxPlugin, OvRc2ARMViewPlugin);
RC2_ARM_PLUGIN(OvRc2ARMControlPlugin, OvRc2ARMViewPlugin);
RC2_ARM_PLUGIN(OvRc2ARMTextFieldPlugin, OvRc2ARMControlPlugin);
RC2_ARM_PLUGIN(OvRc2ARMButtonPlugin, OvRc2ARMControlPlugin);
RC2_ARM_PLUGIN(OvRc2ARMMatrixPlugin, OvRc2ARMControlPlugin);
RC2_ARM_PLUGIN(OvRc2ARMSegmentedControlPlugin, OvRc2ARMControlPlugin);
RC2_ARM_PLUGIN(OvRc2ARMPopUpButtonPlugin, OvRc2ARMButtonPlugin);
RC2_ARM_PLUGIN(OvRc2ARMComboBoxPlugin, OvRc2ARMTextFieldPlugin);
RC2_ARM_PLUGIN(OvRc2ARMTabViewPlugin, OvRc2ARMViewPlugin);

#undef RC2_ARM_PLUGIN

}  // namespace rc2
