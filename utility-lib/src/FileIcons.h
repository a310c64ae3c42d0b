// The desktop's icons for files, groups of files and file types: GIO's icon names for the content
// type, found as PNG pictures in the icon themes.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <orvel/ui/image.h>

namespace borrin {

// Null when no theme holds a picture for the item (a missing item has none).
std::shared_ptr<orvel::ui::Image> IconForFile(const std::filesystem::path& path);
// One file's own icon; several files the documents icon.
std::shared_ptr<orvel::ui::Image> IconForFiles(const std::vector<std::filesystem::path>& paths);
// A type is an extension ("txt") or a MIME type ("text/plain").
std::shared_ptr<orvel::ui::Image> IconForFileType(const std::string& type);

}  // namespace borrin
