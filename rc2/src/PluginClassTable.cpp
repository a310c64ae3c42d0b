#include <map>

#include "Rc2/Rc2PluginClasses.h"
#include "StandardPluginClasses.h"

namespace {

rc2::PluginClassTable& Table() {
    static rc2::PluginClassTable table = rc2::StandardPluginClasses();
    return table;
}

}  // namespace

void Rc2DefinePluginClass(std::string name, Rc2PluginClass pluginClass) {
    Table().insert_or_assign(std::move(name), std::move(pluginClass));
}

const Rc2PluginClass* Rc2FindPluginClass(std::string_view name) {
    const auto& table = Table();
    const auto found = table.find(name);
    return found == table.end() ? nullptr : &found->second;
}
