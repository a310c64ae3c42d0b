/*
 * Keeps, for each plug-in type, the registered class names and the instances made from them.
 * Registering records a name and marks the factory for loading; the instances are made at the next
 * load. Unloading drops the instances but keeps the names, so a later load can make them again.
 * The free functions find the factory by type in one process-wide map.
 */
#include "Rc2/OvClassFactory.h"

#include <algorithm>
#include <map>
#include <typeinfo>

#include "Rc2/Rc2PluginClasses.h"

void OvClassFactory::registerClassWithName(std::optional<std::string_view> name) {
    if (!name || name->empty()) return;
    // A repeated name changes neither the order nor the load flag.
    if (std::find(classNames_.begin(), classNames_.end(), *name) != classNames_.end()) return;
    classNames_.emplace_back(*name);
    needsLoad_ = true;
}

void OvClassFactory::load() {
    if (!needsLoad_) return;
    if (!classObjects_) classObjects_.emplace();
    for (const auto& name : classNames_) {
        const Rc2PluginClass* pluginClass = Rc2FindPluginClass(name);
        // An unknown name is skipped but stays registered, so a later load looks it up again.
        if (pluginClass == nullptr) continue;
        // Only an instance of exactly this class counts; one of a subclass does not.
        const bool present = std::any_of(
            classObjects_->begin(), classObjects_->end(),
            [&](const auto& object) { return std::type_index(typeid(*object)) == pluginClass->type; });
        // With A and B loaded, registering C and loading again appends only C. Two names that lead
        // to the same class share one instance.
        if (!present) classObjects_->push_back(pluginClass->make());
    }
    needsLoad_ = false;
}

void OvClassFactory::unload() {
    classObjects_.reset();
    needsLoad_ = true;
}

namespace rc2 {
namespace {

// Created on first registration and kept for the life of the process.
std::optional<std::map<std::string, OvClassFactory>> g_pluginClassFactories;

}  // namespace
}  // namespace rc2

void Rc2RegisterPluginClass(const std::string& type, std::optional<std::string_view> className) {
    if (!rc2::g_pluginClassFactories) rc2::g_pluginClassFactories.emplace();
    (*rc2::g_pluginClassFactories)[type].registerClassWithName(className);
}

std::optional<OvPluginList> Rc2LoadPlugins(const std::string& type) {
    if (!rc2::g_pluginClassFactories) return std::nullopt;
    // `find` is used so that asking for an unregistered type does not create a factory for it.
    const auto found = rc2::g_pluginClassFactories->find(type);
    if (found == rc2::g_pluginClassFactories->end()) return std::nullopt;
    found->second.load();
    return found->second.classObjects();
}

void Rc2UnloadPlugins(const std::string& type) {
    if (!rc2::g_pluginClassFactories) return;
    const auto found = rc2::g_pluginClassFactories->find(type);
    if (found != rc2::g_pluginClassFactories->end()) found->second.unload();
}
