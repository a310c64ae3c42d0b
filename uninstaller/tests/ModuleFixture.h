// Module folders for the uninstaller's tests: a DATA.plist built from a few fields and optional tools.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <orvel/plist.h>

#include "TempFolder.h"

namespace sweeptor::test {

// Returns the module's folder, so that a caller can add tools to it or edit its plist. Empty
// `paths` still give an UninstallPaths array, with nothing in it.
inline std::filesystem::path WriteModule(const orvel::test::TempFolder& root, const std::string& relative,
                                         const std::string& product, const orvel::Value::Array& paths) {
    const std::filesystem::path folder = root.folder(relative);
    orvel::Value::Dictionary data{{"ProductName", orvel::Value(product)},
                                  {"UninstallPaths", orvel::Value(paths)}};
    orvel::writePlistFile(folder / "DATA.plist", orvel::Value(std::move(data)));
    return folder;
}

// `script` may hold several lines; its last command or `exit` gives the tool's status. An older
// tool of the same name is overwritten.
inline void WriteTool(const std::filesystem::path& folder, const std::string& name,
                      const std::string& script) {
    const auto path = folder / name;
    FILE* file = std::fopen(path.c_str(), "w");
    std::fputs(("#!/bin/sh\n" + script + "\n").c_str(), file);
    std::fclose(file);
    // fopen gives no execute bit. 0755 also keeps group and others from writing, which would get
    // the whole module refused.
    chmod(path.c_str(), 0755);
}

}  // namespace sweeptor::test
