// Finding an application by signature, identifier or name among bundles and GIO's applications.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace borrin {

// Bundles (*.app) directly in the folders first, then GIO's applications.
std::optional<std::string> FindApplication(const std::string* name, const std::string* creator,
                                           const std::string* identifier,
                                           std::span<const std::filesystem::path> bundleFolders);
// The file manager shows the item, else `opener` gets the folder holding it.
bool RevealItem(const std::filesystem::path& item, const std::filesystem::path& opener);

}  // namespace borrin
