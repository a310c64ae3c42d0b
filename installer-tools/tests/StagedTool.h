// Where the staged installer tools lie, for the tests that run them as the installer does.
#pragma once

#include <filesystem>
#include <string>
#include "TestPlaces.h"

namespace insttools::test {

inline std::filesystem::path stagedTool(const std::string& name) {
    return std::filesystem::path(orvel::test::stageFolder()) / "lib/orvel/InstallerTools" / name;
}

}  // namespace insttools::test
