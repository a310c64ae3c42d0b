/*
 * Looks up dragged data by type and converts file paths to and from a URI list. Writing
 * percent-escapes the bytes of each path; reading undoes this and keeps only lines that name an
 * absolute local path.
 */
#include "orvel/ui/dragging.h"

#include <cctype>

namespace orvel::ui {

namespace {

constexpr std::size_t kMaximumUriListBytes = 1 << 20;

bool unreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> unescaped(std::string_view text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      result += text[i];
      continue;
    }
    // Both digits must be there: "%41" gives 4 * 16 + 1 = 65, the letter A, while a trailing "%4"
    // fails the whole text.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    result += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return result;
}

}  // namespace

// The result points into the pasteboard and holds only as long as that entry does; null means the
// type is not offered.
const std::string* DraggingInfo::dataForType(std::string_view type) const {
  const auto found = pasteboard.find(type);
  return found == pasteboard.end() ? nullptr : &found->second;
}

std::string uriListOfPaths(const std::vector<std::filesystem::path>& paths) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string list;
  for (const auto& path : paths) {
    // A relative path has no file URI, so it is left out and the list may be shorter than the
    // input.
    if (!path.is_absolute()) continue;
    list += "file://";
    // Bytes are taken as unsigned so that those above 127 give a valid index into kHex. A space,
    // 0x20, becomes "%20".
    for (const unsigned char c : path.native()) {
      if (unreserved(c) || c == '/') {
        list += static_cast<char>(c);
      } else {
        list += '%';
        list += kHex[c >> 4];
        list += kHex[c & 15];
      }
    }
    list += "\r\n";
  }
  return list;
}

std::optional<std::vector<std::filesystem::path>> pathsOfUriList(std::string_view list) {
  // Too long a list gives no value at all, unlike a list without usable files, which gives an
  // empty vector.
  if (list.size() > kMaximumUriListBytes) return std::nullopt;
  std::vector<std::filesystem::path> paths;
  while (!list.empty()) {
    const std::size_t end = list.find('\n');
    std::string_view line = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#' || !line.starts_with("file:")) continue;
    line.remove_prefix(5);
    if (line.starts_with("//localhost/")) {
      // Removes 11 of the 12 matched characters, so the slash that starts the path stays; the
      // branch below likewise takes 2 of 3.
      line.remove_prefix(11);
    } else if (line.starts_with("///")) {
      line.remove_prefix(2);
    } else if (line.starts_with("//") || !line.starts_with("/")) {
      continue;  // another host, or no absolute path
    }
    const auto path = unescaped(line);
    // A badly escaped line is skipped and the rest still count. A path with "%00" is dropped,
    // since system calls would end it at the zero byte.
    if (path && !path->empty() && path->find('\0') == std::string::npos) paths.emplace_back(*path);
  }
  return paths;
}

}  // namespace orvel::ui
