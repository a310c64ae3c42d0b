// URL texts: the scheme as written, resolving a redirect's Location, and the parts names come from.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kondra {

// An absolute URL whose scheme is written exactly "http" or "https" and that curl can parse.
bool IsHttpUrl(std::string_view url);

// The absolute URL a Location names, relative to `base`; nothing when it is no URL.
// A Location with a scheme other than "http" or "https" (as written) gives nothing too.
std::optional<std::string> ResolveLocation(const std::string& base, const std::string& location);

// The URL's path (without query and fragment) ends in "/".
bool EndsInSlash(std::string_view url);

// The last component of the URL's path, percent-decoded; empty when the path ends in "/" or has none.
std::string LastPathComponent(const std::string& url);
std::string UrlHost(const std::string& url);

}  // namespace kondra
