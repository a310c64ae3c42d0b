/*
 * Finds the product name and version of the system. A property list of system facts is asked
 * first; if it cannot be read or holds no version string, os-release text is parsed instead. A
 * missing name is tolerated on both paths, while a missing version means no result from that
 * source.
 */
#include "orvel/system_version.h"

#include "orvel/paths.h"
#include "orvel/plist.h"
#include "orvel/small_file.h"

namespace orvel {
namespace {

// os-release and the facts file are a few hundred bytes; anything far larger is no such file.
constexpr std::uintmax_t kMaximumBytes = 64 * 1024;

// A value as the shell would read it: quotes taken away, backslash escapes resolved.
std::string unquoted(std::string_view value) {
  if (value.empty() || (value.front() != '"' && value.front() != '\'')) return std::string(value);
  const char quote = value.front();
  std::string out;
  for (std::size_t at = 1; at < value.size() && value[at] != quote; ++at) {
    // In double quotes a backslash gives way to the character after it, so "a\"b" becomes a"b. In
    // single quotes it stays, as does one at the very end of the value.
    if (value[at] == '\\' && quote == '"' && at + 1 < value.size()) ++at;
    out += value[at];
  }
  return out;
}

std::optional<SystemVersion> fromFactsFile() {
  const std::optional<std::string> bytes = readSmallFile(paths::systemVersionFile(), kMaximumBytes);
  if (!bytes) return std::nullopt;
  const PlistResult read = readPlist(*bytes);
  const Value* name = read.value ? read.value->find("ProductName") : nullptr;
  const Value* version = read.value ? read.value->find("ProductVersion") : nullptr;
  if (version == nullptr || version->asString() == nullptr) return std::nullopt;
  return SystemVersion{name && name->asString() ? *name->asString() : std::string(), *version->asString()};
}

}  // namespace

SystemVersion systemVersionFromOsRelease(std::string_view text) {
  SystemVersion found;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // The line is cut off before any continue, which is what lets the loop end. A last line
    // without a newline leaves text empty.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    std::string_view value = line.substr(equals + 1);
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.remove_suffix(1);
    // The key must match exactly, so "# NAME=x" is passed over. A repeated key overwrites the
    // earlier value.
    if (key == "NAME") found.productName = unquoted(value);
    if (key == "VERSION_ID") found.productVersion = unquoted(value);
  }
  return found;
}

std::optional<SystemVersion> readSystemVersion() {
  if (std::optional<SystemVersion> facts = fromFactsFile()) return facts;
  for (const char* place : {"/etc/os-release", "/usr/lib/os-release"}) {
    const std::optional<std::string> text = readSmallFile(paths::underRoot(place), kMaximumBytes);
    if (!text) continue;
    SystemVersion version = systemVersionFromOsRelease(*text);
    // Only an unreadable file leads on to the second place; one that was read but gives no version
    // ends the search.
    if (version.productVersion.empty()) return std::nullopt;
    return version;
  }
  return std::nullopt;
}

}  // namespace orvel
