// Property-list files: XML and binary (bplist00) readers and writers, the
// format told from the bytes on read, and crash-safe file writes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orvel/value.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

enum class PlistFormat { Xml, Binary };

// Limits that keep hostile files from exhausting the stack or memory.
inline constexpr int plist_max_depth = 512;

// The outcome of a read: a value, or the reason there is none.
struct PlistResult {
  std::optional<Value> value;
  PlistFormat format = PlistFormat::Xml;
  std::string error;  // empty when value is set
  explicit operator bool() const { return value.has_value(); }
};

// Reads XML or binary property-list bytes, whichever they are.
PlistResult readPlist(std::span<const std::uint8_t> bytes);
PlistResult readPlist(std::string_view bytes);
PlistResult readPlistFile(const std::filesystem::path& path);

// The two formats read directly (readPlist picks one of them).
PlistResult readXmlPlist(std::string_view bytes);
PlistResult readBinaryPlist(std::span<const std::uint8_t> bytes);

// XML property-list text (UTF-8, with the usual DOCTYPE). Dates are written in
// whole seconds, as the format carries them (the fraction is dropped). Fails (null, with
// *error set) for strings that are not valid UTF-8 or hold control characters
// XML cannot carry.
std::optional<std::string> writeXmlPlist(const Value& value, std::string* error = nullptr);
// A bplist00 document. Fails for strings that are not valid UTF-8.
std::optional<Data> writeBinaryPlist(const Value& value, std::string* error = nullptr);

// Writes the value to path through a temporary file in the same folder that
// is flushed to disk and then renamed over path, so a reader or a crash sees
// either the old file or the whole new one. Returns false and sets *error
// (when given) on failure; the old file then stays as it was. A new file gets
// mode `mode` less the umask.
bool writePlistFile(const std::filesystem::path& path, const Value& value,
                    PlistFormat format = PlistFormat::Xml, std::string* error = nullptr,
                    unsigned mode = 0666);

// The owner a root writer hands a file to, set on the file's descriptor before it takes the name.
struct FileOwner {
  uid_t uid;
  gid_t gid;
};

// The crash-safe write behind writePlistFile, for any file contents; the new file belongs to
// `owner` when one is given.
bool writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         std::string* error = nullptr, unsigned mode = 0666,
                         std::optional<FileOwner> owner = std::nullopt);

}  // namespace orvel

#pragma GCC visibility pop
