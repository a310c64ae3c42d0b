#include "ConfigPlaces.h"

#include "orvel/paths.h"

namespace nimbrel {

void ApplyConfigRoot(const std::string& root) { orvel::paths::setRoot(root); }

std::string NimbrelRunFolder() { return orvel::paths::runFolder().string(); }

std::string NimbrelHandlerFolder() { return orvel::paths::handlerRegistrationFolder().string(); }

}  // namespace nimbrel
