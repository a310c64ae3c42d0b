/*
 * Answers each send with ENOSYS, using neither target nor argument.
 */
#include "ModuleMessages.h"

#include <cerrno>

int SendModuleMessage(const orvel::ProcessInfo&, ModuleMessage, std::string_view) { return ENOSYS; }
