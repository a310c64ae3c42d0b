// Dragging between views: what a drag carries (data by type, such as "text/uri-list"), where it
// is dropped, and the file lists drags of files carry.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/ui/geometry.h"

namespace orvel::ui {

class Image;
class View;

inline constexpr const char* kUriListType = "text/uri-list";

// Data by type, as a drag or the clipboard carries it.
using DraggingPasteboard = std::map<std::string, std::string, std::less<>>;

// What a drop target hears.
struct DraggingInfo {
  DraggingPasteboard pasteboard;
  Point locationInWindow;
  // The view the drag began in; null when it came from elsewhere (another program).
  View* source = nullptr;
  // The data of the type, null when the drag carries none of it.
  const std::string* dataForType(std::string_view type) const;
};

// A drag that began and has not ended yet.
struct DraggingSession {
  DraggingPasteboard pasteboard;
  View* source = nullptr;
  std::shared_ptr<Image> image;
  Point imageLocation;  // in the source view's coordinates
  bool slideBack = true;
};

// Absolute paths as a uri-list ("file://" URIs, bytes other than unreserved ones and '/' escaped,
// each line ended by CR LF); relative paths are left out.
std::string uriListOfPaths(const std::vector<std::filesystem::path>& paths);
// The local files a uri-list names ("file:" URIs without a host or with "localhost"); comments,
// other URIs and lines with broken escapes are passed over. Nothing for a list over 1 MiB.
std::optional<std::vector<std::filesystem::path>> pathsOfUriList(std::string_view list);

}  // namespace orvel::ui
