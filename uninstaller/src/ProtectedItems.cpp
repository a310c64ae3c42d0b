/*
 * Turns protected paths into device and inode pairs once, at construction, and then compares held
 * items with them. Each path is followed up to the root through "..", so folders reached by links
 * are recorded where they really lie. Judging walks the same kind of chain up from the item's
 * parent, looking for system folders first, then modules, then kept paths. Folders created or
 * replaced after construction are not in the sets.
 */
#include "ProtectedItems.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <orvel/unique_fd.h>

namespace sweeptor {
namespace {

// Links are followed here, which ChainOf relies on; O_DIRECTORY makes the open fail for a plain
// file, so that yields no chain.
constexpr int kWalkedFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// No path we take is deeper than this: a longer chain is a loop or a fault.
constexpr std::size_t kMaxChain = kMaxPathBytes / 2 + 1;

std::optional<Identity> IdentityOf(const std::string& path, bool follow) {
    struct stat status {};
    if ((follow ? stat(path.c_str(), &status) : lstat(path.c_str(), &status)) != 0) return std::nullopt;
    return Identity{status.st_dev, status.st_ino};
}

// The chain of the folder at `path`, links followed: the folders it really lies in.
std::optional<std::vector<Identity>> ChainOf(const std::string& path) {
    const orvel::UniqueFd folder(open(path.c_str(), kWalkedFolderFlags));
    if (!folder) return std::nullopt;
    return FolderChain(folder.get());
}

// "/opt/a" gives "/opt" and "a"; "/a" gives "/" and "a", where cutting at the slash would leave an
// empty folder.
std::pair<std::string, std::string> FolderAndName(const std::string& normalised) {
    const std::size_t slash = normalised.rfind('/');
    return {slash == 0 ? std::string("/") : normalised.substr(0, slash), normalised.substr(slash + 1)};
}

}  // namespace

std::optional<std::vector<Identity>> FolderChain(int folder) {
    std::vector<Identity> chain;
    // Reopened as "." so that the walk owns its descriptor and the caller's stays open.
    orvel::UniqueFd current(openat(folder, ".", kWalkedFolderFlags));
    struct stat status {};
    if (!current || fstat(current.get(), &status) != 0) return std::nullopt;
    chain.push_back({status.st_dev, status.st_ino});
    // A component takes at least two bytes ("/a"), so 4096 bytes name at most 2048 folders, 2049
    // with "/". At that size one more turn is still needed to see that "/" is its own parent.
    while (chain.size() <= kMaxChain) {
        orvel::UniqueFd up(openat(current.get(), "..", kWalkedFolderFlags));
        if (!up || fstat(up.get(), &status) != 0) return std::nullopt;
        const Identity above{status.st_dev, status.st_ino};
        if (above == chain.back()) return chain;  // "/" is its own parent
        chain.push_back(above);
        current = std::move(up);
    }
    return std::nullopt;
}

ProtectedItems::ProtectedItems(const ProtectedFolders& folders, const std::vector<std::string>& moduleFolders,
                               const std::vector<std::string>& keptPaths) {
    for (const auto& [path, what] : SystemFolderPaths(folders)) addFolder(path, what.c_str(), true);
    if (const auto usr = IdentityOf("/usr", true)) usrFolders_.insert(*usr);
    for (const std::string& folder : moduleFolders) addModule(folder);
    for (const std::string& path : keptPaths) addKept(path);
}

// emplace keeps the first reason given for an identity. With receipts in /var/lib/x/receipts,
// /var/lib/x becomes "a folder holding the receipts folder", while /var/lib stays "a system
// folder".
void ProtectedItems::addFolder(const std::string& path, const char* what, bool withAncestors) {
    // The link itself (as /lib) and what it stands for.
    for (const bool follow : {false, true}) {
        if (const auto identity = IdentityOf(path, follow)) refused_.emplace(*identity, what);
    }
    if (!withAncestors) return;
    if (const auto chain = ChainOf(path)) {
        for (std::size_t i = 1; i < chain->size(); ++i)
            refused_.emplace((*chain)[i], std::string("a folder holding ") + what);
    }
}

void ProtectedItems::addModule(const std::string& path) {
    const auto normal = NormalisedPath(path);
    const auto chain = normal ? ChainOf(*normal) : std::nullopt;
    if (!chain) return;
    // The chain begins with the module folder itself, so it enters both sets; a path that is no
    // readable folder enters neither.
    modules_.insert(chain->front());
    aboveModules_.insert(chain->begin(), chain->end());
}

void ProtectedItems::addKept(const std::string& path) {
    const auto normal = NormalisedPath(path);
    if (!normal || *normal == "/") return;
    for (const bool follow : {false, true}) {
        if (const auto identity = IdentityOf(*normal, follow)) aboveKept_.insert(*identity);
    }
    const auto [folder, name] = FolderAndName(*normal);
    if (const auto chain = ChainOf(folder)) {
        aboveKept_.insert(chain->begin(), chain->end());
        // Recorded even when the kept item does not exist, provided its folder does, so the name
        // is protected without an identity.
        keptNames_.emplace(chain->front(), name);
    }
}

// The order decides the verdict: an item that is both refused and kept comes back as Refused, with
// the first reason found.
Judgement ProtectedItems::judge(const HeldParent& item) const {
    struct statfs system {};
    if (fstatfs(item.folder.get(), &system) != 0 || system.f_type == PROC_SUPER_MAGIC)
        return {Verdict::Refused, "an entry through /proc"};
    struct stat status {};
    // An item that cannot be looked up has no identity to compare, so the default verdict,
    // Allowed, goes back.
    if (fstatat(item.folder.get(), item.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return {};
    const Identity self{status.st_dev, status.st_ino};
    const auto chain = FolderChain(item.folder.get());
    if (!chain) return {Verdict::Refused, "the folders above it cannot be read"};
    if (const auto found = refused_.find(self); found != refused_.end())
        return {Verdict::Refused, found->second};
    // Only a real folder directly in /usr is meant; a file or a link there goes on to the later
    // checks.
    if (S_ISDIR(status.st_mode) && usrFolders_.count(chain->front()))
        return {Verdict::Refused, "a system folder"};
    for (const Identity& folder : *chain) {
        if (modules_.count(folder)) return {Verdict::Kept, "inside a module folder"};
    }
    if (aboveModules_.count(self)) return {Verdict::Kept, "a module folder or a folder holding one"};
    if (aboveKept_.count(self)) return {Verdict::Kept, "an unticked module keeps it"};
    // As the text rule: a name that begins a kept one's in the same folder stays too.
    for (const auto& [folder, name] : keptNames_) {
        // With "data.db" kept, "data" in the same folder stays too, while "data.db-old" does not.
        if (folder == chain->front() && name.starts_with(item.name))
            return {Verdict::Kept, "an unticked module keeps a name it begins"};
    }
    return {};
}

}  // namespace sweeptor
