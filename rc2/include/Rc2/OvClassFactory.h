// The ordered list of plug-in class names of one plug-in type, and their instances.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Rc2/OvPluginClient.h"

using OvPluginList = std::vector<std::shared_ptr<OvPluginClient>>;

class OvClassFactory {
public:
    // No name and "" are ignored, and so is a name already listed.
    void registerClassWithName(std::optional<std::string_view> name);
    // Makes one instance of each listed class that resolves and has none yet, in list order.
    void load();
    // Drops the instances; the next load makes fresh ones.
    void unload();

    const std::vector<std::string>& classNames() const { return classNames_; }
    // None before the first load and after an unload.
    const std::optional<OvPluginList>& classObjects() const { return classObjects_; }
    bool needsLoad() const { return needsLoad_; }

private:
    std::vector<std::string> classNames_;
    std::optional<OvPluginList> classObjects_;
    bool needsLoad_ = true;
};

// The process-wide registry: one factory per plug-in type, made on first use.
void Rc2RegisterPluginClass(const std::string& type, std::optional<std::string_view> className);
// None when nothing was ever registered or the type has no factory.
std::optional<OvPluginList> Rc2LoadPlugins(const std::string& type);
void Rc2UnloadPlugins(const std::string& type);
