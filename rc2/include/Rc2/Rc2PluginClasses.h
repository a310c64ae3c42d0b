// The table that finds a plug-in class by its name and makes instances of it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>

#include "Rc2/OvPluginClient.h"

struct Rc2PluginClass {
    // The exact class its instances have, so that a subclass's instance is told apart.
    std::type_index type;
    std::function<std::shared_ptr<OvPluginClient>()> make;
};

// Defining a name again replaces its class.
void Rc2DefinePluginClass(std::string name, Rc2PluginClass pluginClass);

template <typename Plugin>
void Rc2DefinePluginClass(std::string name) {
    Rc2DefinePluginClass(std::move(name),
                         Rc2PluginClass{typeid(Plugin), [] { return std::make_shared<Plugin>(); }});
}

// Null for a name no class was defined under. The framework's own plug-ins are always defined.
const Rc2PluginClass* Rc2FindPluginClass(std::string_view name);
