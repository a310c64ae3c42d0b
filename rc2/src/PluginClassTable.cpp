/*
 * Holds the one table from names to plug-in classes, filled with the standard set on first use.
 */
#include <map>

#include "Rc2/Rc2PluginClasses.h"
#include "StandardPluginClasses.h"

namespace rc2 {
namespace {

rc2::PluginClassTable& Table() {
    static rc2::PluginClassTable table = rc2::StandardPluginClasses();
    return table;
}

}  // namespace
}  // namespace rc2

void Rc2DefinePluginClass(std::string name, Rc2PluginClass pluginClass) {
    rc2::Table().insert_or_assign(std::move(name), std::move(pluginClass));
}

const Rc2PluginClass* Rc2FindPluginClass(std::string_view name) {
    const auto& table = rc2::Table();
    const auto found = table.find(name);
    // Map nodes stay in place, so the pointer survives later definitions; redefining the same name
    // changes what it points to.
    return found == table.end() ? nullptr : &found->second;
}
