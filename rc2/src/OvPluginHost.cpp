/*
 * Sends an object to the first loaded plug-in that has the host's type and accepts the object, and
 * keeps one shared host per type. Each dispatch loads first, which picks up classes registered
 * since the last one. The plug-in receives the host itself, so it can send inner objects through
 * the same path.
 */
#include "Rc2/OvPluginHost.h"

#include <map>

std::optional<OvPluginList> OvPluginHost::loadPlugins() {
    const auto type = hostPluginType();
    return type ? Rc2LoadPlugins(*type) : std::nullopt;
}

void OvPluginHost::unloadPlugins() {
    if (const auto type = hostPluginType()) Rc2UnloadPlugins(*type);
}

std::int32_t OvPluginHost::handleWithObject(orvel::ui::Object& object, OvContextInfo* contextInfo) {
    const auto type = hostPluginType();
    // A copy: a plug-in may dispatch again, which may load plug-ins registered meanwhile.
    const auto plugins = loadPlugins();
    if (!type || !plugins) return kRc2Success;
    // List order decides between several plug-ins that would accept the object; just one of them
    // runs.
    for (const auto& plugin : *plugins) {
        if (plugin->pluginType() == *type && plugin->isTarget(object)) {
            return plugin->executeWithObject(object, *this, contextInfo);
        }
    }
    // An object that no plug-in accepts is reported as success.
    return kRc2Success;
}

namespace rc2 {
namespace {

// Created on first use and kept for the life of the process.
std::optional<std::map<std::string, std::unique_ptr<OvPluginHost>>> g_sharedPluginHosts;

}  // namespace
}  // namespace rc2

OvPluginHost* OvPluginHost::sharedHostOfType(const std::string& type, void (*defaults)(),
                                             std::unique_ptr<OvPluginHost> (*make)()) {
    if (!rc2::g_sharedPluginHosts) rc2::g_sharedPluginHosts.emplace();
    if (const auto found = rc2::g_sharedPluginHosts->find(type); found != rc2::g_sharedPluginHosts->end()) {
        return found->second.get();
    }
    // Runs only on the first request for a type, before its host is stored; later calls use
    // neither function pointer.
    defaults();
    auto& stored = (*rc2::g_sharedPluginHosts)[type];
    stored = make();
    // The map keeps ownership, so the caller must not delete the host.
    return stored.get();
}
