// Exchanging the data of two files.
#pragma once

#include <string>

#include "FileSystemOps.h"

namespace ovv {

// Exchanges the data of two files, each path keeping its name and settable information
// (permissions, owner, locked flag, Finder information). Natively where the file system
// can (RENAME_EXCHANGE), else by renames through two free names; a failing step of the
// emulation undoes the steps before it. 0 or errno (EXDEV: different volumes, EISDIR: a folder).
int ExchangeFiles(FileSystemOps& ops, const std::string& a, const std::string& b);

}  // namespace ovv
