// The plug-in classes of the framework, which the class table holds from the start.
#pragma once

#include <map>
#include <string>

#include "Rc2/Rc2PluginClasses.h"

namespace rc2 {

using PluginClassTable = std::map<std::string, Rc2PluginClass, std::less<>>;

PluginClassTable StandardPluginClasses();

}  // namespace rc2
