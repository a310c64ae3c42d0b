#include "Volumes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>
#include <sstream>

#include "PathStrings.h"
#include "orvel/paths.h"
#include "orvel/small_file.h"

namespace kondra {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kMaxMountTable = 4 * 1024 * 1024;

const std::set<std::string, std::less<>> kPseudoTypes = {
    "proc",   "sysfs",      "devtmpfs", "devpts",   "cgroup",    "cgroup2",  "securityfs", "pstore",
    "bpf",    "tracefs",    "debugfs",  "mqueue",   "hugetlbfs", "configfs", "fusectl",    "binfmt_misc",
    "autofs", "rpc_pipefs", "nsfs",     "efivarfs", "selinuxfs", "ramfs"};

const std::set<std::string, std::less<>> kNetworkTypes = {
    "nfs",  "nfs4",      "cifs",       "smb3",  "smbfs",       "9p",    "afs",
    "ceph", "glusterfs", "fuse.sshfs", "davfs", "fuse.davfs2", "ncpfs", "fuse.gvfsd-fuse"};

// Mount points escape space, tab, newline and backslash as three octal digits.
std::string Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            const std::string_view digits = text.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out += static_cast<char>(std::stoi(std::string(digits), nullptr, 8) & 0xFF);
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::mutex g_undeletableMutex;
std::vector<std::string> g_undeletableTable;  // grown by every registration, never shrunk

}  // namespace

std::vector<MountEntry> ParseMountTable(std::string_view mountinfo) {
    std::vector<MountEntry> entries;
    std::istringstream lines{std::string(mountinfo)};
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point, field;
        if (!(fields >> id >> parent >> device >> root >> point)) continue;
        // Optional fields run up to a lone "-", then the type.
        std::string type;
        while (fields >> field)
            if (field == "-") {
                fields >> type;
                break;
            }
        const std::size_t colon = device.find(':');
        if (type.empty() || colon == std::string::npos || kPseudoTypes.count(type)) continue;
        MountEntry entry;
        entry.root = Unescape(point);
        entry.type = type;
        try {
            entry.major = static_cast<unsigned>(std::stoul(device.substr(0, colon)));
            entry.minor = static_cast<unsigned>(std::stoul(device.substr(colon + 1)));
        } catch (...) {
            continue;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

VolumeTable::VolumeTable(std::string root) : m_root(std::move(root)) {
    m_entries =
        ParseMountTable(orvel::readSmallFile(m_root + "/proc/self/mountinfo", kMaxMountTable).value_or(""));
}

std::optional<std::vector<std::string>> VolumeTable::VolumePaths() const {
    if (m_entries.empty()) return std::nullopt;
    std::vector<std::string> roots;
    for (const auto& entry : m_entries)
        if (std::find(roots.begin(), roots.end(), entry.root) == roots.end()) roots.push_back(entry.root);
    return roots;
}

const MountEntry* VolumeTable::Entry(const std::string& path) const {
    // The last mount on a point is the one in force.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
        if (it->root == path) return &*it;
    return nullptr;
}

std::optional<std::string> VolumeTable::VolumePath(const std::string& path) const {
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(path, ec);
    if (ec) return std::nullopt;
    std::optional<std::string> best;
    for (const auto& entry : m_entries) {
        const fs::path root(entry.root);
        const auto [rootEnd, pathEnd] =
            std::mismatch(root.begin(), root.end(), canonical.begin(), canonical.end());
        if (rootEnd == root.end() && (!best || entry.root.size() > best->size())) best = entry.root;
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
    const MountEntry* entry = Entry(path);
    return entry && kNetworkTypes.count(entry->type);
}

bool VolumeTable::IsUnmountableVolume(const std::string& path) const {
    const MountEntry* entry = Entry(path);
    if (path == "/" || !entry) return false;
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
    std::lock_guard lock(g_undeletableMutex);
    g_undeletableTable.insert(g_undeletableTable.end(), paths.begin(), paths.end());
}

bool IsUndeletable(const std::string& path) {
    {
        std::lock_guard lock(g_undeletableMutex);
        if (std::find(g_undeletableTable.begin(), g_undeletableTable.end(), path) != g_undeletableTable.end())
            return true;
    }
    return !IsDeletable(path) || !CanUserAccessToWrite(path);
}

std::optional<double> CreationDate(const std::string& path) {
    struct statx st;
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
