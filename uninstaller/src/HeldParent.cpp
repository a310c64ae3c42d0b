/*
 * Walks an absolute path from "/" one component at a time, holding each folder open while the next
 * is opened relative to it, so renaming a folder already passed cannot redirect the walk. The last
 * component is only stored as a name and never opened. A link on the way is read here instead of
 * by the kernel: if root owns it, its target's components go to the front of the queue. The two
 * methods turn the held descriptor back into a path through /proc/self/fd.
 */
#include "HeldParent.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>

namespace sweeptor {
namespace {

// As many links as the kernel itself follows in one path.
constexpr int kMaxLinkHops = 40;

// Empty pieces are dropped, so "/usr//lib/" gives "usr" and "lib", and "/" gives nothing.
std::deque<std::string> Components(const std::string& path) {
    std::deque<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::optional<HeldParent> NoHeldParent(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return std::nullopt;
}

// A folder whose file system cannot be read counts as lying in /proc, so the walk refuses it.
bool InProc(int folder) {
    struct statfs system {};
    return fstatfs(folder, &system) != 0 || system.f_type == PROC_SUPER_MAGIC;
}

}  // namespace

// The path works only in this process and only while the folder stays open.
std::string HeldParent::throughFolder() const {
    return "/proc/self/fd/" + std::to_string(folder.get()) + "/" + name;
}

std::optional<std::string> HeldParent::resolvedPath() const {
    char target[4097];
    const std::string link = "/proc/self/fd/" + std::to_string(folder.get());
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    // A link text that fills all 4096 bytes may have been cut short, so it counts as unknown.
    if (length <= 0 || length >= ssize_t(sizeof target - 1) || target[0] != '/') return std::nullopt;
    const std::string folderPath(target, std::size_t(length));
    return (folderPath == "/" ? "" : folderPath) + "/" + name;
}

std::optional<HeldParent> OpenParentHeld(const std::string& normalised, std::string* error) {
    std::deque<std::string> pending = Components(normalised);
    if (normalised.empty() || normalised.front() != '/' || pending.empty())
        return NoHeldParent(error, "no parent");
    HeldParent held;
    held.name = pending.back();
    pending.pop_back();
    orvel::UniqueFd current(open("/", kFolderFlags));
    if (!current) return NoHeldParent(error, std::string("cannot open /: ") + std::strerror(errno));
    int hops = 0;
    while (!pending.empty()) {
        const std::string part = pending.front();
        pending.pop_front();
        if (part == ".") continue;
        orvel::UniqueFd next(openat(current.get(), part.c_str(), kFolderFlags));
        if (next) {
            if (InProc(next.get())) return NoHeldParent(error, part + ": an entry through /proc");
            current = std::move(next);
            continue;
        }
        // Saved because fstatat may overwrite errno, and the open's own error is the one to report
        // when the item is no link.
        const int openError = errno;
        struct stat status {};
        if (fstatat(current.get(), part.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            return NoHeldParent(error, part + ": " + std::strerror(errno));
        }
        if (!S_ISLNK(status.st_mode)) return NoHeldParent(error, part + ": " + std::strerror(openError));
        if (status.st_uid != 0) return NoHeldParent(error, part + ": a link not owned by root on the way");
        if (++hops > kMaxLinkHops) return NoHeldParent(error, "too many links on the way");
        char target[4097];
        const ssize_t length = readlinkat(current.get(), part.c_str(), target, sizeof target - 1);
        if (length <= 0 || length >= ssize_t(sizeof target - 1))
            return NoHeldParent(error, part + ": unreadable link");
        const std::string text(target, std::size_t(length));
        // Root's link is walked component by component, so links below it meet the same rule.
        std::deque<std::string> through = Components(text);
        // With "lib" linked to "usr/lib", a queue of "modules" becomes "usr", "lib", "modules". A
        // relative target goes on from the current folder, the one holding the link; an absolute
        // one starts again at "/".
        pending.insert(pending.begin(), through.begin(), through.end());
        if (text.front() == '/') {
            current = orvel::UniqueFd(open("/", kFolderFlags));
            if (!current) return NoHeldParent(error, "cannot open /");
        }
    }
    held.folder = std::move(current);
    return held;
}

}  // namespace sweeptor
