/*
 * Walks a path from "/" by opening each folder relative to the descriptor of the one before, and
 * writes files relative to such a descriptor. Renaming or replacing a folder higher up therefore
 * cannot redirect a later step. The descriptor openFolderHeld returns can serve as the `folder` of
 * writeFileAtomicallyAt, which does not close it. Both functions report a failure as text through
 * `error`, which may be null, and as errno.
 */
#include "InstallerTools/HeldFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <random>

#include "orvel/write_all.h"

namespace insttools {

namespace {

// The kernel's own bound on links in one walk.
constexpr int kMaxLinks = 40;

// Empty parts are dropped: "/a//b/" gives "a" and "b", and "/" gives nothing. "." and ".." are
// kept for the walk to handle.
std::deque<std::string> componentsOf(const std::string& path) {
    std::deque<std::string> components;
    for (size_t at = 0; at < path.size();) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        if (end > at) components.emplace_back(path.substr(at, end - at));
        at = end + 1;
    }
    return components;
}

// Only a link that nobody but root and this user could have made or swapped is followed.
bool isTrustedLink(const struct stat& holder, const struct stat& link) {
    const uid_t self = ::geteuid();
    auto ours = [&](uid_t owner) { return owner == 0 || owner == self; };
    // The link's owner is checked, not its mode, and the folder must not let others replace the
    // link. In a folder of mode 1777 even root's own link is refused.
    return ours(link.st_uid) && ours(holder.st_uid) && (holder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

orvel::UniqueFd failed(std::string* error, const std::string& reason, int code) {
    if (error) *error = reason;
    errno = code;
    return orvel::UniqueFd();
}

}  // namespace

orvel::UniqueFd openFolderHeld(const std::filesystem::path& folder, std::string* error,
                               std::optional<mode_t> create) {
    std::error_code ignored;
    const std::filesystem::path absolute =
        folder.is_absolute() ? folder : std::filesystem::current_path(ignored) / folder;
    std::deque<std::string> rest = componentsOf(absolute.string());
    orvel::UniqueFd at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!at) return failed(error, std::string("/: ") + std::strerror(errno), errno);
    std::string walked;  // for the reasons given
    int links = 0;
    while (!rest.empty()) {
        const std::string name = std::move(rest.front());
        rest.pop_front();
        if (name == ".") continue;
        const std::string here = walked + "/" + name;
        struct stat st {};
        if (::fstatat(at.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            const int code = errno;
            // EEXIST from mkdirat is no failure, because another process may have made the name
            // first; the second fstatat then tells what is there.
            if (code != ENOENT || !create || name == ".." ||
                (::mkdirat(at.get(), name.c_str(), *create) != 0 && errno != EEXIST) ||
                ::fstatat(at.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                return failed(error, here + ": " + std::strerror(code), code);
        }
        if (S_ISLNK(st.st_mode)) {
            struct stat holder {};
            if (::fstat(at.get(), &holder) != 0 || !isTrustedLink(holder, st))
                return failed(error, here + ": a link another user could have placed is not followed", ELOOP);
            // The count runs over the whole walk, so links that point at each other end it at the
            // 41st.
            if (++links > kMaxLinks) return failed(error, here + ": too many links", ELOOP);
            char target[PATH_MAX];
            const ssize_t length = ::readlinkat(at.get(), name.c_str(), target, sizeof target);
            // A completely filled buffer may hold a cut-off target, so it is refused too.
            if (length <= 0 || size_t(length) >= sizeof target)
                return failed(error, here + ": an unreadable link", EINVAL);
            const std::string text(target, size_t(length));
            auto more = componentsOf(text);
            // The target's parts go before those still to come, while `at` stays at the folder
            // holding the link. For /a/link/b with a link to ../c, the rest becomes "..", "c", "b"
            // and the walk ends at /c/b.
            rest.insert(rest.begin(), more.begin(), more.end());
            if (text.front() == '/') {
                at.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!at) return failed(error, std::string("/: ") + std::strerror(errno), errno);
                walked.clear();
            }
            continue;
        }
        if (!S_ISDIR(st.st_mode)) return failed(error, here + ": not a folder", ENOTDIR);
        // O_NOFOLLOW makes the open fail if the name became a link after fstatat looked at it.
        orvel::UniqueFd next(::openat(at.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            const int code = errno;
            return failed(error, here + ": " + std::strerror(code), code);
        }
        at = std::move(next);
        walked = name == ".." ? walked.substr(0, walked.rfind('/')) : here;
    }
    return at;
}

bool writeFileAtomicallyAt(int folder, const std::string& name, std::span<const std::uint8_t> bytes,
                           mode_t mode, std::optional<orvel::FileOwner> owner, std::string* error,
                           const std::string& shownAs) {
    auto fail = [&](const std::string& reason, int code) {
        if (error) *error = reason + ": " + std::strerror(code);
        errno = code;
        return false;
    };
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return fail("no file name \"" + name + "\"", EINVAL);
    const std::string& shown = shownAs.empty() ? name : shownAs;
    std::random_device random;
    std::string temporary;
    orvel::UniqueFd fd;
    for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x", unsigned(random()));
        // At most 1 + 200 + 9 = 210 bytes, so a long name still leaves room for the suffix within
        // the usual limit of 255.
        temporary = "." + name.substr(0, 200) + suffix;
        fd.reset(
            ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        // Only a name already taken is worth another draw; O_EXCL reports it as EEXIST.
        if (!fd && errno != EEXIST) break;
    }
    if (!fd) return fail("cannot create a temporary file beside " + shown, errno);
    auto discard = [&](const std::string& reason) {
        // Saved first, as unlinkat may change errno.
        const int code = errno;
        ::unlinkat(folder, temporary.c_str(), 0);
        return fail(reason, code);
    };
    // The owner is set before the mode, because a change of owner can clear set-ID bits.
    if (owner && ::fchown(fd.get(), owner->uid, owner->gid) != 0) return discard("cannot hand over " + shown);
    // The mode asked for, whatever the umask made of it.
    if (::fchmod(fd.get(), mode) != 0) return discard("cannot set the mode of " + shown);
    if (!orvel::writeAll(fd.get(), bytes.data(), bytes.size())) return discard("cannot write " + shown);
    // The data is flushed before the rename, so that a crash does not leave the name on a
    // half-written file. release() keeps `fd` from closing the descriptor a second time.
    if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) return discard("cannot write " + shown);
    if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0)
        return discard("cannot replace " + shown);
    // The rename itself made durable.
    if (const orvel::UniqueFd listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); listing)
        ::fsync(listing.get());
    // An O_PATH folder descriptor cannot be synced, hence the reopened ".". A failure there still
    // answers true, since the name already holds the new file.
    return true;
}

}  // namespace insttools
