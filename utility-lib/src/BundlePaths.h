// Rules for paths made from a bundle's place and a caller's or a file's names.
#pragma once

#include <filesystem>
#include <string>

namespace borrin {

// Whether `relative` stays below the folder it is appended to: not absolute, no ".." component.
bool StaysInside(const std::string& relative);

// The bundle's path without trailing separators, so that "X.app/" is X.app and its folder the one
// holding it.
std::filesystem::path BundleFolderPath(const std::filesystem::path& path);

}  // namespace borrin
