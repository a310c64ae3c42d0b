// The controller plug-ins: how a menu, a view hierarchy or a window is walked, handing each
// object to the localisation and auto-resize-and-move hosts.
#pragma once

#include "Rc2/OvPluginClient.h"
#include "Rc2/OvRc2ContextInfo.h"

class OvRc2Item;

namespace rc2 {

class OvRc2ControllerPlugin : public OvPluginClient {
public:
    std::string pluginType() const override;
    bool isTarget(orvel::ui::Object& object) override;
    std::int32_t executeWithObject(orvel::ui::Object& object, OvPluginHost& sender,
                                   OvContextInfo* contextInfo) override;

    static std::int32_t operationWithContextInfo(OvContextInfo* contextInfo);
    static const Rc2TableList& tablesWithContextInfo(OvContextInfo* contextInfo);
    static const Rc2BundleList& bundlesWithContextInfo(OvContextInfo* contextInfo);
};

class OvRc2MenuControllerPlugin : public OvRc2ControllerPlugin {
public:
    bool isTarget(orvel::ui::Object& object) override;
    std::int32_t executeWithObject(orvel::ui::Object& object, OvPluginHost& sender,
                                   OvContextInfo* contextInfo) override;
};

// The walk of one item shared by the view and window controllers: subitems first (stopping at
// the first failure), then the item's view is localised, then measured and the item refreshed.
class OvRc2TreeWalkingPlugin : public OvRc2ControllerPlugin {
public:
    std::int32_t localizeWithItem(OvRc2Item& item, std::int32_t operation,
                                  OvContextInfo* contextInfoForLocalization,
                                  OvContextInfo* contextInfoForAutoresizing);
};

class OvRc2ViewControllerPlugin : public OvRc2TreeWalkingPlugin {
public:
    bool isTarget(orvel::ui::Object& object) override;
    std::int32_t executeWithObject(orvel::ui::Object& object, OvPluginHost& sender,
                                   OvContextInfo* contextInfo) override;
};

class OvRc2WindowControllerPlugin : public OvRc2TreeWalkingPlugin {
public:
    bool isTarget(orvel::ui::Object& object) override;
    std::int32_t executeWithObject(orvel::ui::Object& object, OvPluginHost& sender,
                                   OvContextInfo* contextInfo) override;
};

}  // namespace rc2
