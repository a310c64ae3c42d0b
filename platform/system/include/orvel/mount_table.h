// The kernel's table of mounts (/proc/self/mountinfo), read once for the questions the suite's
// libraries ask of volumes: which mounts there are, on which device, and whether on a server.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

struct Mount {
  std::string point;   // the mount point, unescaped
  std::string type;    // the file-system type
  std::string source;  // the mounted source ("/dev/sda1", "server:/share")
  unsigned major = 0, minor = 0;
  bool readOnly = false;  // mounted read-only, by the mount's or the file system's options
  bool operator==(const Mount&) const = default;
};

// The mounts of a mountinfo text, in its order; lines that do not have the form are skipped.
std::vector<Mount> parseMountTable(std::string_view mountinfo);
// The mount table as seen from <root>/proc/self/mountinfo (root "" is this system); empty when it
// cannot be read.
std::vector<Mount> readMountTable(const std::filesystem::path& root = {});

// A kernel file system that holds no one's files (proc, sysfs, cgroup, ...).
bool isPseudoFileSystem(std::string_view type);
// A file system whose files lie on a server (nfs, cifs, sshfs, ...).
bool isNetworkFileSystem(std::string_view type);

}  // namespace orvel

#pragma GCC visibility pop
