// Hosts hand an object to the first plug-in of their type that accepts it. A host class's type,
// its standard plug-ins and its one shared instance are class-level, as the hosts are used.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Rc2/OvClassFactory.h"
#include "Rc2/OvPluginClient.h"

class OvPluginHost {
public:
    virtual ~OvPluginHost() = default;

    // The base class has no type: it registers nothing and has no shared host.
    static std::optional<std::string> pluginType() { return std::nullopt; }
    static void registerPluginByName(std::optional<std::string_view>, std::int32_t = 0) {}
    static void defaultPlugins() {}
    static OvPluginHost* sharedHost() { return nullptr; }

    // The type of this instance's class.
    virtual std::optional<std::string> hostPluginType() const { return std::nullopt; }
    std::optional<OvPluginList> loadPlugins();
    void unloadPlugins();
    // The first plug-in of this host's type whose isTarget accepts the object runs; 0 when none.
    std::int32_t handleWithObject(orvel::ui::Object& object, OvContextInfo* contextInfo);

protected:
    // The shared host stored under `type`, or the one `make` creates after `defaults` ran.
    static OvPluginHost* sharedHostOfType(const std::string& type, void (*defaults)(),
                                          std::unique_ptr<OvPluginHost> (*make)());
};

// A host class with a type: `Host::kPluginType` names it, `Host::defaultPlugins` (optional)
// registers its standard plug-ins.
template <typename Host>
class OvTypedPluginHost : public OvPluginHost {
public:
    static std::optional<std::string> pluginType() { return std::string(Host::kPluginType); }
    // The priority is accepted and ignored: the order of registration alone decides.
    static void registerPluginByName(std::optional<std::string_view> name, std::int32_t priority = 0) {
        (void)priority;
        Rc2RegisterPluginClass(std::string(Host::kPluginType), name);
    }
    // Runs defaultPlugins once per type, just before the shared host is made.
    static Host* sharedHost() {
        return dynamic_cast<Host*>(
            sharedHostOfType(std::string(Host::kPluginType), &Host::defaultPlugins,
                             [] { return std::unique_ptr<OvPluginHost>(std::make_unique<Host>()); }));
    }
    std::optional<std::string> hostPluginType() const override { return std::string(Host::kPluginType); }
};
