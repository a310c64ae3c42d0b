// The localisation plug-ins: each knows which texts one kind of interface object carries and
// which inner objects it hands to the host again.
#pragma once

#include <optional>
#include <string>

#include "Rc2/OvPluginClient.h"
#include "Rc2/OvRc2ContextInfo.h"

namespace orvel::ui {
class Menu;
}

namespace rc2 {

class OvRc2LZMBasePlugin : public OvPluginClient {
public:
    std::string pluginType() const override;
    bool isTarget(orvel::ui::Object& object) override;
    std::int32_t executeWithObject(orvel::ui::Object& object, OvPluginHost& sender,
                                   OvContextInfo* contextInfo) override;

    static const Rc2TableList& tablesWithContextInfo(OvContextInfo* contextInfo);
    static const Rc2BundleList& bundlesWithContextInfo(OvContextInfo* contextInfo);
    // The text's translation with the call's tables and bundles; the text itself when it is no
    // key. An empty text is no text and stays as it is.
    static std::string localized(const std::string& text, OvContextInfo* contextInfo);
    static std::string localized(const std::string& text, const Rc2TableList& tables,
                                 const Rc2BundleList& bundles);
};

// Declares a plug-in that accepts `Kind` and replaces the execute of `Base`.
#define RC2_LZM_PLUGIN(Name, Base)                                                      \
    class Name : public Base {                                                          \
    public:                                                                             \
        bool isTarget(orvel::ui::Object& object) override;                              \
        std::int32_t executeWithObject(orvel::ui::Object& object, OvPluginHost& sender, \
                                       OvContextInfo* contextInfo) override;            \
    }

RC2_LZM_PLUGIN(OvRc2LZMViewPlugin, OvRc2LZMBasePlugin);
RC2_LZM_PLUGIN(OvRc2LZMCellPlugin, OvRc2LZMBasePlugin);
RC2_LZM_PLUGIN(OvRc2LZMMenuItemPlugin, OvRc2LZMBasePlugin);
RC2_LZM_PLUGIN(OvRc2LZMWindowPlugin, OvRc2LZMBasePlugin);
RC2_LZM_PLUGIN(OvRc2LZMBoxPlugin, OvRc2LZMViewPlugin);
RC2_LZM_PLUGIN(OvRc2LZMControlPlugin, OvRc2LZMViewPlugin);
RC2_LZM_PLUGIN(OvRc2LZMMatrixPlugin, OvRc2LZMControlPlugin);
RC2_LZM_PLUGIN(OvRc2LZMSegmentedControlPlugin, OvRc2LZMControlPlugin);
RC2_LZM_PLUGIN(OvRc2LZMPopUpButtonPlugin, OvRc2LZMControlPlugin);
RC2_LZM_PLUGIN(OvRc2LZMTextFieldPlugin, OvRc2LZMControlPlugin);
RC2_LZM_PLUGIN(OvRc2LZMComboBoxPlugin, OvRc2LZMTextFieldPlugin);
RC2_LZM_PLUGIN(OvRc2LZMFormPlugin, OvRc2LZMMatrixPlugin);
RC2_LZM_PLUGIN(OvRc2LZMTableViewPlugin, OvRc2LZMControlPlugin);
RC2_LZM_PLUGIN(OvRc2LZMTabViewPlugin, OvRc2LZMViewPlugin);
RC2_LZM_PLUGIN(OvRc2LZMTextPlugin, OvRc2LZMViewPlugin);

#undef RC2_LZM_PLUGIN

class OvRc2LZMMenuPlugin : public OvRc2LZMBasePlugin {
public:
    bool isTarget(orvel::ui::Object& object) override;
    std::int32_t executeWithObject(orvel::ui::Object& object, OvPluginHost& sender,
                                   OvContextInfo* contextInfo) override;
    // Submenus first (directly, their results unused), then each item's title, the menu's last;
    // 4100 at the first menu or item without title getter and setter.
    static std::int32_t localizeMenu(orvel::ui::Object& menu, const Rc2TableList& tables,
                                     const Rc2BundleList& bundles);
};

}  // namespace rc2
