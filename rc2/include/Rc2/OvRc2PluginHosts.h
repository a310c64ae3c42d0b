// The framework's three hosts: controllers (how a menu, view or window is walked), localisation
// (the texts of one object) and auto-resize-and-move (the size of one control).
#pragma once

#include "Rc2/OvPluginHost.h"

class OvRc2ControllerPluginHost : public OvTypedPluginHost<OvRc2ControllerPluginHost> {
public:
    static constexpr const char* kPluginType = "OvRc2ControlCenter";
    static void defaultPlugins();
};

class OvRc2LZMPluginHost : public OvTypedPluginHost<OvRc2LZMPluginHost> {
public:
    static constexpr const char* kPluginType = "LZM Plugin";
    static void defaultPlugins();
};

class OvRc2ARMPluginHost : public OvTypedPluginHost<OvRc2ARMPluginHost> {
public:
    static constexpr const char* kPluginType = "ARM Plugin";
    static void defaultPlugins();
};
