#include "orvel/plist.h"
#include "orvel/small_file.h"

namespace orvel {
namespace {

// Far above any property list the suite keeps; stops a stray huge file from
// being read whole into memory.
constexpr std::uintmax_t max_file_size = 64 << 20;

constexpr std::string_view binary_magic = "bplist";

PlistResult error_result(std::string message) {
  PlistResult r;
  r.error = std::move(message);
  return r;
}

}  // namespace

PlistResult read_plist(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return error_result("empty property list");
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.starts_with(binary_magic)) return read_binary_plist(bytes);
  return read_xml_plist(text);
}

PlistResult read_plist(std::string_view bytes) {
  return read_plist(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

PlistResult read_plist_file(const std::filesystem::path& path) {
  std::string error;
  const auto bytes = readSmallFile(path, max_file_size, &error);
  if (!bytes) return error_result(error);
  auto result = read_plist(*bytes);
  if (!result) result.error = path.string() + ": " + result.error;
  return result;
}

bool write_plist_file(const std::filesystem::path& path, const Value& value, PlistFormat format,
                      std::string* error, unsigned mode) {
  if (format == PlistFormat::Binary) {
    const auto bytes = write_binary_plist(value, error);
    return bytes && write_file_atomically(path, *bytes, error, mode);
  }
  const auto text = write_xml_plist(value, error);
  return text &&
         write_file_atomically(
             path, std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()), error, mode);
}

}  // namespace orvel
