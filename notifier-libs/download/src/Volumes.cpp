/*
 * Answers questions about mounted volumes from a table of mounts, and about whether and when files
 * may be deleted or were made. VolumeTable reads the mounts when constructed, drops pseudo file
 * systems, and its lookups search that copy. Most take a path that must equal a mount point as
 * text; VolumePath instead finds the volume holding any path. The undeletable paths are a
 * separate, process-wide table behind its own mutex.
 */
#include "Kondra/Volumes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "Kondra/PathStrings.h"
#include "orvel/mutex.h"
#include "orvel/paths.h"
#include "orvel/small_file.h"

namespace kondra {
namespace {

namespace fs = std::filesystem;

orvel::Mutex g_undeletableMutex;
// Grown by every registration, never shrunk.
std::vector<std::string> g_undeletableTable ORVEL_GUARDED_BY(g_undeletableMutex);

std::vector<orvel::Mount> VolumesOnly(std::vector<orvel::Mount> mounts) {
    std::erase_if(mounts, [](const orvel::Mount& mount) { return orvel::isPseudoFileSystem(mount.type); });
    return mounts;
}

}  // namespace

std::vector<orvel::Mount> ParseMountTable(std::string_view mountinfo) {
    return VolumesOnly(orvel::parseMountTable(mountinfo));
}

// The mounts are read through m_root, so the class must declare m_root before m_entries: members
// are initialised in order of declaration, not in the order written here.
VolumeTable::VolumeTable(std::string root)
    : m_root(std::move(root)), m_entries(VolumesOnly(orvel::readMountTable(m_root))) {}

std::optional<std::vector<std::string>> VolumeTable::VolumePaths() const {
    if (m_entries.empty()) return std::nullopt;
    std::vector<std::string> roots;
    for (const auto& entry : m_entries)
        if (std::find(roots.begin(), roots.end(), entry.point) == roots.end()) roots.push_back(entry.point);
    return roots;
}

const orvel::Mount* VolumeTable::Entry(const std::string& path) const {
    // The last mount on a point is the one in force.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
        if (it->point == path) return &*it;
    return nullptr;
}

std::optional<std::string> VolumeTable::VolumePath(const std::string& path) const {
    std::error_code ec;
    // Symbolic links are resolved first, so a link counts for the volume its target lies on. The
    // path's last parts need not exist.
    const fs::path canonical = fs::weakly_canonical(path, ec);
    if (ec) return std::nullopt;
    std::optional<std::string> best;
    for (const auto& entry : m_entries) {
        const fs::path root(entry.point);
        // Compares whole path components, so /home holds /home/a but not /homework. The longest
        // match wins: for /home/a with mounts / and /home, the lengths are 1 and 5, giving /home.
        const auto [rootEnd, pathEnd] =
            std::mismatch(root.begin(), root.end(), canonical.begin(), canonical.end());
        if (rootEnd == root.end() && (!best || entry.point.size() > best->size())) best = entry.point;
    }
    return best;
}

bool VolumeTable::IsVolume(const std::string& path) const { return Entry(path) != nullptr; }
bool VolumeTable::IsVolumeReadable(const std::string& path) const {
    return IsVolume(path) && IsReadable(path);
}
bool VolumeTable::IsVolumeWritable(const std::string& path) const {
    return IsVolume(path) && IsWritable(path);
}

bool VolumeTable::IsNetworkVolume(const std::string& path) const {
    const orvel::Mount* entry = Entry(path);
    return entry && orvel::isNetworkFileSystem(entry->type);
}

bool VolumeTable::IsUnmountableVolume(const std::string& path) const {
    const orvel::Mount* entry = Entry(path);
    if (path == "/" || !entry) return false;
    // For device 8:1 this is /sys/dev/block/8:1 under m_root, a link to the device's own folder. A
    // partition's removable flag lies in its parent disk's folder, so ".." is tried too; it must
    // stay in the path unnormalised, to be resolved after the link is followed.
    const std::string device =
        m_root + "/sys/dev/block/" + std::to_string(entry->major) + ":" + std::to_string(entry->minor);
    for (const fs::path& removable :
         {fs::path(device) / "removable", fs::path(device) / ".." / "removable"}) {
        if (orvel::readSmallFile(removable, 4096).value_or("").substr(0, 1) == "1") return true;
    }
    return IsNetworkVolume(path);
}

std::vector<std::string> DefaultUndeletablePaths() {
    std::vector<std::string> paths = {"/Applications", "/Library", "/System", "/Users"};
    const auto folders = orvel::paths::userFolders(::geteuid());
    if (!folders) return paths;
    const std::string home = folders->home.string();
    paths.push_back(home);
    for (const char* name : {"Desktop", "Documents", "Library", "Movies", "Music", "Pictures", "Sites"})
        paths.push_back((folders->home / name).string());
    return paths;
}

void RegisterUndeletablePaths(const std::vector<std::string>& paths) {
    orvel::MutexLock lock(g_undeletableMutex);
    g_undeletableTable.insert(g_undeletableTable.end(), paths.begin(), paths.end());
}

bool IsUndeletable(const std::string& path) {
    {
        orvel::MutexLock lock(g_undeletableMutex);
        // Only the exact path is protected by the table, not what lies inside it. The lock ends
        // with this block, before the file system is asked.
        if (std::find(g_undeletableTable.begin(), g_undeletableTable.end(), path) != g_undeletableTable.end())
            return true;
    }
    return !IsDeletable(path) || !CanUserAccessToWrite(path);
}

std::optional<double> CreationDate(const std::string& path) {
    struct statx st;
    // statx can succeed on a file system that keeps no creation time; the returned mask tells
    // whether the field was filled.
    if (path.empty() || ::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &st) != 0 ||
        !(st.stx_mask & STATX_BTIME))
        return std::nullopt;
    return double(st.stx_btime.tv_sec) + double(st.stx_btime.tv_nsec) / 1e9;
}

std::optional<double> ModificationDate(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    return double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
}

}  // namespace kondra
