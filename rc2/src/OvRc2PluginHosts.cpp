/*
 * Gives each of three plug-in hosts its default plug-ins by registering a fixed list of class
 * names in order. The names are plain strings, so their spelling has to match the entries that
 * StandardPluginClasses puts in the class table.
 */
#include "Rc2/OvRc2PluginHosts.h"

// Most specific kinds first: dispatch takes the first plug-in that accepts an object.

void OvRc2ControllerPluginHost::defaultPlugins() {
    for (const char* name :
         {"OvRc2MenuControllerPlugin", "OvRc2ViewControllerPlugin", "OvRc2WindowControllerPlugin"}) {
        registerPluginByName(name);
    }
}

void OvRc2LZMPluginHost::defaultPlugins() {
    // A new name goes ahead of any plug-in that would also accept its objects; the view plug-in
    // stays last for that reason.
    for (const char* name :
         {"OvRc2LZMTextPlugin", "OvRc2LZMTabViewPlugin", "OvRc2LZMTableViewPlugin", "OvRc2LZMFormPlugin",
          "OvRc2LZMComboBoxPlugin", "OvRc2LZMTextFieldPlugin", "OvRc2LZMPopUpButtonPlugin",
          "OvRc2LZMSegmentedControlPlugin", "OvRc2LZMMatrixPlugin", "OvRc2LZMControlPlugin",
          "OvRc2LZMBoxPlugin", "OvRc2LZMWindowPlugin", "OvRc2LZMMenuItemPlugin", "OvRc2LZMMenuPlugin",
          "OvRc2LZMCellPlugin", "OvRc2LZMViewPlugin"}) {
        registerPluginByName(name);
    }
}

void OvRc2ARMPluginHost::defaultPlugins() {
    for (const char* name :
         {"OvRc2ARMTabViewPlugin", "OvRc2ARMTableViewPlugin", "OvRc2ARMComboBoxPlugin",
          "OvRc2ARMTextFieldPlugin", "OvRc2ARMPopUpButtonPlugin", "OvRc2ARMButtonPlugin",
          "OvRc2ARMSegmentedControlPlugin", "OvRc2ARMMatrixPlugin", "OvRc2ARMControlPlugin",
          "OvRc2ARMBoxPlugin", "OvRc2ARMWindowPlugin", "OvRc2ARMViewPlugin"}) {
        registerPluginByName(name);
    }
}
