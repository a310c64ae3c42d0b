// Every plug-in class the framework's hosts register, by name.
#include "StandardPluginClasses.h"
#include "ARMPlugins.h"
#include "ControllerPlugins.h"
#include "LZMPlugins.h"

namespace rc2 {

namespace {

// Pairs a name with the plug-in's type and a factory that makes a fresh instance on each call. The
// type must be default-constructible, and no instance exists until the factory runs.
template <typename Plugin>
std::pair<std::string, Rc2PluginClass> Entry(const char* name) {
    // The lambda captures nothing, because the type to build is fixed by the template argument.
    return {name, Rc2PluginClass{typeid(Plugin), [] { return std::make_shared<Plugin>(); }}};
}

}  // namespace

// The result seeds the class table once. Its order here has no effect, since the map sorts by
// name; the order in which plug-ins are asked comes from the hosts' defaultPlugins lists. Each
// name in those lists needs an entry here, so a new standard plug-in is added in both places. The
// compiler does not compare the string with the template argument, so the two must be kept equal
// by hand, and of two entries with the same name only one would survive.
PluginClassTable StandardPluginClasses() {
    return {
        Entry<OvRc2MenuControllerPlugin>("OvRc2MenuControllerPlugin"),
        Entry<OvRc2ViewControllerPlugin>("OvRc2ViewControllerPlugin"),
        Entry<OvRc2WindowControllerPlugin>("OvRc2WindowControllerPlugin"),
        Entry<OvRc2LZMTextPlugin>("OvRc2LZMTextPlugin"),
        Entry<OvRc2LZMTabViewPlugin>("OvRc2LZMTabViewPlugin"),
        Entry<OvRc2LZMTableViewPlugin>("OvRc2LZMTableViewPlugin"),
        Entry<OvRc2LZMFormPlugin>("OvRc2LZMFormPlugin"),
        Entry<OvRc2LZMComboBoxPlugin>("OvRc2LZMComboBoxPlugin"),
        Entry<OvRc2LZMTextFieldPlugin>("OvRc2LZMTextFieldPlugin"),
        Entry<OvRc2LZMPopUpButtonPlugin>("OvRc2LZMPopUpButtonPlugin"),
        Entry<OvRc2LZMSegmentedControlPlugin>("OvRc2LZMSegmentedControlPlugin"),
        Entry<OvRc2LZMMatrixPlugin>("OvRc2LZMMatrixPlugin"),
        Entry<OvRc2LZMControlPlugin>("OvRc2LZMControlPlugin"),
        Entry<OvRc2LZMBoxPlugin>("OvRc2LZMBoxPlugin"),
        Entry<OvRc2LZMWindowPlugin>("OvRc2LZMWindowPlugin"),
        Entry<OvRc2LZMMenuItemPlugin>("OvRc2LZMMenuItemPlugin"),
        Entry<OvRc2LZMMenuPlugin>("OvRc2LZMMenuPlugin"),
        Entry<OvRc2LZMCellPlugin>("OvRc2LZMCellPlugin"),
        Entry<OvRc2LZMViewPlugin>("OvRc2LZMViewPlugin"),
        Entry<OvRc2ARMTabViewPlugin>("OvRc2ARMTabViewPlugin"),
        Entry<OvRc2ARMTableViewPlugin>("OvRc2ARMTableViewPlugin"),
        Entry<OvRc2ARMComboBoxPlugin>("OvRc2ARMComboBoxPlugin"),
        Entry<OvRc2ARMTextFieldPlugin>("OvRc2ARMTextFieldPlugin"),
        Entry<OvRc2ARMPopUpButtonPlugin>("OvRc2ARMPopUpButtonPlugin"),
        Entry<OvRc2ARMButtonPlugin>("OvRc2ARMButtonPlugin"),
        Entry<OvRc2ARMSegmentedControlPlugin>("OvRc2ARMSegmentedControlPlugin"),
        Entry<OvRc2ARMMatrixPlugin>("OvRc2ARMMatrixPlugin"),
        Entry<OvRc2ARMControlPlugin>("OvRc2ARMControlPlugin"),
        Entry<OvRc2ARMBoxPlugin>("OvRc2ARMBoxPlugin"),
        Entry<OvRc2ARMWindowPlugin>("OvRc2ARMWindowPlugin"),
        Entry<OvRc2ARMViewPlugin>("OvRc2ARMViewPlugin"),
    };
}

}  // namespace rc2
