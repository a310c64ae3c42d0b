/*
 * Chooses between the binary and XML forms of property lists and ties them to files. Reading goes
 * by the leading bytes, never by the file's name; writing goes by the format asked for.
 */
#include "orvel/plist.h"
#include "orvel/small_file.h"

namespace orvel {
namespace {

// Far above any property list the suite keeps; stops a stray huge file from
// being read whole into memory.
constexpr std::uintmax_t max_file_size = 64 << 20;

// Has no version digits, so another version reaches the binary reader and is refused there rather
// than parsed as XML.
constexpr std::string_view binary_magic = "bplist";

PlistResult errorResult(std::string message) {
  PlistResult r;
  r.error = std::move(message);
  return r;
}

}  // namespace

PlistResult readPlist(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return errorResult("empty property list");
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.starts_with(binary_magic)) return readBinaryPlist(bytes);
  return readXmlPlist(text);
}

PlistResult readPlist(std::string_view bytes) {
  return readPlist(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

PlistResult readPlistFile(const std::filesystem::path& path) {
  std::string error;
  const auto bytes = readSmallFile(path, max_file_size, &error);
  if (!bytes) return errorResult(error);
  auto result = readPlist(*bytes);
  // Parse errors lack the path, so it is put in front here; errors of readSmallFile() are passed
  // on unchanged.
  if (!result) result.error = path.string() + ": " + result.error;
  return result;
}

bool writePlistFile(const std::filesystem::path& path, const Value& value, PlistFormat format,
                    std::string* error, unsigned mode) {
  // The value is encoded completely before writeFileAtomically() is called, so one that cannot be
  // encoded leaves the file untouched.
  if (format == PlistFormat::Binary) {
    const auto bytes = writeBinaryPlist(value, error);
    return bytes && writeFileAtomically(path, *bytes, error, mode);
  }
  const auto text = writeXmlPlist(value, error);
  return text &&
         writeFileAtomically(
             path, std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()), error, mode);
}

}  // namespace orvel
