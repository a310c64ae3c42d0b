/*
 * Finds an identifier for the host: the machine id in UUID form or, when that begins with twelve
 * zeros, the permanent address of an Ethernet interface. The sources are small files below the
 * root that paths::underRoot applies. When the source it settles on is missing or malformed, the
 * result is nullopt, not a partial value.
 */
#include "orvel/host_identity.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <string_view>
#include <vector>

#include "orvel/paths.h"
#include "orvel/small_file.h"

namespace orvel {
namespace {
namespace fs = std::filesystem;

constexpr long kArphrdEther = 1;
constexpr long kIffLoopback = 0x8;
constexpr long kAddressPermanent = 0;  // NET_ADDR_PERM of addr_assign_type
constexpr std::size_t kSmallFileCap = 4096;

// The first line of a small sysfs or /etc file, without its newline.
std::optional<std::string> firstLine(const fs::path& path) {
  std::optional<std::string> text = readSmallFile(path, kSmallFileCap);
  if (!text) return std::nullopt;
  return text->substr(0, text->find('\n'));
}

// The whole line must be one number, decimal or, after 0x, hexadecimal: "0x1003" gives 4099, while
// "12a" gives nullopt because parsing stops before the end.
std::optional<long> numberIn(const fs::path& path) {
  std::optional<std::string> line = firstLine(path);
  if (!line || line->empty()) return std::nullopt;
  std::string_view text = *line;
  int base = 10;
  if (text.starts_with("0x")) {
    text.remove_prefix(2);
    base = 16;
  }
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> platformUuid() {
  std::optional<std::string> id = firstLine(paths::underRoot("/etc/machine-id"));
  if (!id || id->size() != 32) return std::nullopt;
  std::string uuid;
  for (std::size_t i = 0; i < id->size(); ++i) {
    const auto c = static_cast<unsigned char>((*id)[i]);
    if (!std::isxdigit(c)) return std::nullopt;
    // A dash before digits 8, 12, 16 and 20 gives the groups 8-4-4-4-12.
    if (i == 8 || i == 12 || i == 16 || i == 20) uuid += '-';
    uuid += static_cast<char>(std::toupper(c));
  }
  return uuid;
}

std::optional<std::string> primaryEthernetAddress() {
  struct Interface {
    long index;
    fs::path folder;
  };
  std::vector<Interface> interfaces;
  std::error_code error;
  // With the error_code overload, a folder that cannot be opened gives an empty loop and so
  // nullopt below.
  for (const fs::directory_entry& entry : fs::directory_iterator(paths::underRoot("/sys/class/net"), error)) {
    const fs::path folder = entry.path();
    const std::optional<long> type = numberIn(folder / "type");
    const std::optional<long> flags = numberIn(folder / "flags");
    const std::optional<long> assigned = numberIn(folder / "addr_assign_type");
    const std::optional<long> index = numberIn(folder / "ifindex");
    // An empty optional is unequal to any number, so an interface whose type or addr_assign_type
    // cannot be read is skipped too.
    if (type != kArphrdEther || !flags || (*flags & kIffLoopback) || assigned != kAddressPermanent || !index)
      continue;
    interfaces.push_back({*index, folder});
  }
  if (interfaces.empty()) return std::nullopt;
  // Directory order is unspecified; taking the lowest index makes the choice independent of it.
  const Interface& first =
      *std::min_element(interfaces.begin(), interfaces.end(),
                        [](const Interface& a, const Interface& b) { return a.index < b.index; });
  // "02:fc:00:00:00:01": six pairs of hexadecimal digits.
  std::optional<std::string> address = firstLine(first.folder / "address");
  if (!address || address->size() != 17) return std::nullopt;
  std::string digits;
  for (std::size_t i = 0; i < address->size(); ++i) {
    const auto c = static_cast<unsigned char>((*address)[i]);
    // Colons stand at 2, 5, 8, 11 and 14 and are dropped, so the address above becomes
    // "02fc00000001".
    if (i % 3 == 2) {
      if (c != ':') return std::nullopt;
      continue;
    }
    if (!std::isxdigit(c)) return std::nullopt;
    digits += static_cast<char>(std::tolower(c));
  }
  return digits;
}

std::optional<HostIdentifier> hostIdentifier() {
  std::optional<std::string> uuid = platformUuid();
  if (!uuid) return std::nullopt;
  // The prefix covers the first twelve digits. The flag tells the two sources apart: false for the
  // UUID, true for the address.
  if (!uuid->starts_with("00000000-0000")) return HostIdentifier{*uuid, false};
  std::optional<std::string> address = primaryEthernetAddress();
  if (!address) return std::nullopt;
  return HostIdentifier{*address, true};
}

}  // namespace orvel
