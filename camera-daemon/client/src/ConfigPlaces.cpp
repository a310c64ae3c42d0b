/*
 * Hands the two folders that orvel::paths works out to callers as plain strings.
 */
#include "ConfigPlaces.h"

#include "orvel/paths.h"

namespace nimbrel {

std::string NimbrelRunFolder(const std::string& root) { return orvel::paths::runFolderUnder(root).string(); }

std::string NimbrelHandlerFolder() { return orvel::paths::handlerRegistrationFolder().string(); }

}  // namespace nimbrel
