/*
 * Turns the kernel's mountinfo text into Mount records and classifies filesystem types by fixed
 * lists of names. A line that does not fit the format is skipped and the others still count. A
 * table that cannot be read comes out empty, so callers cannot tell it from one without mounts.
 */
#include "orvel/mount_table.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "orvel/small_file.h"

namespace orvel {
namespace {

constexpr std::uintmax_t kMaxMountTable = 4 * 1024 * 1024;

constexpr std::string_view kPseudoTypes[] = {
    "proc",   "sysfs",      "devtmpfs", "devpts",   "cgroup",    "cgroup2",  "securityfs", "pstore",
    "bpf",    "tracefs",    "debugfs",  "mqueue",   "hugetlbfs", "configfs", "fusectl",    "binfmt_misc",
    "autofs", "rpc_pipefs", "nsfs",     "efivarfs", "selinuxfs", "ramfs"};

constexpr std::string_view kNetworkTypes[] = {
    "nfs",        "nfs4",  "cifs",        "smb3",          "smbfs",
    "9p",         "afs",   "ceph",        "glusterfs",     "ncpfs",
    "fuse.sshfs", "davfs", "fuse.davfs2", "fuse.smbnetfs", "fuse.gvfsd-fuse"};

// Mount points escape space, tab, newline and backslash as three octal digits.
std::string unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Three octal digits must follow: "\040" gives 4 * 8 = 32, a space. A backslash without them
    // is kept as it stands.
    if (text[i] == '\\' && i + 3 < text.size() &&
        std::all_of(text.begin() + i + 1, text.begin() + i + 4,
                    [](char c) { return c >= '0' && c <= '7'; })) {
      out += static_cast<char>(((text[i + 1] - '0') << 6 | (text[i + 2] - '0') << 3 | (text[i + 3] - '0')) &
                               0xFF);
      i += 3;
      continue;
    }
    out += text[i];
  }
  return out;
}

// Commas around both sides make only whole options match: "ro" is found in "ro,noatime" but not in
// "rw,errors=remount-ro".
bool hasOption(const std::string& options, std::string_view option) {
  return ("," + options + ",").find("," + std::string(option) + ",") != std::string::npos;
}

// from_chars is content with a leading number, so the end is compared as well: "8x" fails, as do
// an empty text and a value too large for unsigned.
bool parseNumber(std::string_view text, unsigned& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

// A line: "id parent major:minor root point options [optional...] - type source superoptions".
std::vector<Mount> parseMountTable(std::string_view mountinfo) {
  std::vector<Mount> mounts;
  std::istringstream lines{std::string(mountinfo)};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point, options, field;
    if (!(fields >> id >> parent >> device >> root >> point >> options)) continue;
    // The number of optional fields varies and may be zero, so fields are skipped up to the lone
    // "-".
    bool separated = false;
    while (!separated && fields >> field) separated = field == "-";
    Mount mount;
    std::string superOptions;
    if (!separated || !(fields >> mount.type >> mount.source)) continue;
    // May be missing; the string then stays empty and the line still counts.
    fields >> superOptions;
    // "8:1" gives major 8 and minor 1.
    const std::size_t colon = device.find(':');
    if (colon == std::string::npos || !parseNumber(std::string_view(device).substr(0, colon), mount.major) ||
        !parseNumber(std::string_view(device).substr(colon + 1), mount.minor))
      continue;
    // Unescaped only after the split, since a space in the path would otherwise have cut the field
    // in two.
    mount.point = unescape(point);
    // Either the single mount or the whole filesystem can be read-only, and one of them is enough.
    mount.readOnly = hasOption(options, "ro") || hasOption(superOptions, "ro");
    mounts.push_back(std::move(mount));
  }
  return mounts;
}

std::vector<Mount> readMountTable(const std::filesystem::path& root) {
  // The joined path has no leading slash, because appending an absolute path would discard the
  // root.
  const auto file =
      root.empty() ? std::filesystem::path("/proc/self/mountinfo") : root / "proc/self/mountinfo";
  return parseMountTable(readSmallFile(file, kMaxMountTable).value_or(""));
}

// The match is exact, and tmpfs and overlay are not listed, so they do not count as pseudo
// filesystems.
bool isPseudoFileSystem(std::string_view type) {
  return std::find(std::begin(kPseudoTypes), std::end(kPseudoTypes), type) != std::end(kPseudoTypes);
}

// FUSE types match only by full name: "fuse.sshfs" is a network type, plain "fuse" is not.
bool isNetworkFileSystem(std::string_view type) {
  return std::find(std::begin(kNetworkTypes), std::end(kNetworkTypes), type) != std::end(kNetworkTypes);
}

}  // namespace orvel
