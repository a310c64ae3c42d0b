// Mounted volumes as the kernel's mount table lists them: their roots, which volume holds a
// path, and whether a volume is on a server or removable.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/mount_table.h"

#pragma GCC visibility push(default)  // the module offers this family to its host

namespace kondra {

// The mounts of a mountinfo text that are volumes (kernel pseudo file systems left out); lines
// that do not have the form are skipped.
std::vector<orvel::Mount> ParseMountTable(std::string_view mountinfo);

// Reads <root>/proc/self/mountinfo and <root>/sys for the questions below (root "" is this system).
class VolumeTable {
public:
    explicit VolumeTable(std::string root = "");

    // Roots of all mounted volumes in the table's order; nothing when there are none.
    std::optional<std::vector<std::string>> VolumePaths() const;
    // The root of the volume holding the path (the longest mount point above it).
    std::optional<std::string> VolumePath(const std::string& path) const;
    bool IsVolume(const std::string& path) const;
    bool IsVolumeReadable(const std::string& path) const;
    bool IsVolumeWritable(const std::string& path) const;
    bool IsNetworkVolume(const std::string& path) const;
    // NO for "/" and anything that is no volume root; YES for removable media; else on a server.
    bool IsUnmountableVolume(const std::string& path) const;
    // Not provided here: unmounting is the desktop's business.
    bool UnmountVolume(const std::string&) const { return false; }

private:
    const orvel::Mount* Entry(const std::string& path) const;

    std::string m_root;
    std::vector<orvel::Mount> m_entries;
};

// The locked-flag-free questions of deletion: a table of paths never to delete.
std::vector<std::string> DefaultUndeletablePaths();
void RegisterUndeletablePaths(const std::vector<std::string>& paths);
// In the table, not deletable for this process, or without the owner's write permission.
bool IsUndeletable(const std::string& path);

// Catalog dates as seconds since 1970; nothing when the file system does not say.
std::optional<double> CreationDate(const std::string& path);
std::optional<double> ModificationDate(const std::string& path);

}  // namespace kondra

#pragma GCC visibility pop
