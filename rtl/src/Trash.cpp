/*
 * Moves a file or folder into the trash of the file system it lies on, following the
 * freedesktop.org layout of files/ and info/. MoveToTrash resolves the parent folder, TrashFor
 * picks and prepares the trash, ClaimName reserves a name by writing its info file, and only then
 * is the item renamed into place. Functions that return int give 0 or an errno value.
 */
#include "Trash.h"

#include "FileNames.h"
#include "FileSystemOps.h"

#include <orvel/paths.h>
#include <orvel/write_all.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace ovv {
namespace {

struct TrashPlace {
    std::string folder;  // holds files/ and info/
    std::string topdir;  // empty for the home trash; the Path key is relative to it otherwise
};

// "/a/b" gives "/a"; "/a" gives "/", and so does a name without a slash.
std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// realpath allocates the text itself when given no buffer, so it must be freed here. On failure
// errno is left for the caller to read.
std::optional<std::string> Resolved(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return std::nullopt;
    std::string text = resolved;
    std::free(resolved);
    return text;
}

// A folder of this user's own, made 0700 when missing; never a link.
int EnsurePrivateFolder(const std::string& path) {
    // An existing entry is not accepted yet: lstat, which does not follow links, then decides
    // whether it is a real folder of this user.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) return errno;
    if (!S_ISDIR(status.st_mode) || status.st_uid != geteuid()) return EPERM;
    return 0;
}

// Every missing folder of `path`, each made 0700.
int EnsureFolders(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) == 0) return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
    if (path == "/" || path.empty()) return ENOENT;
    if (int error = EnsureFolders(ParentOf(path))) return error;
    // Another process may have created the folder since the test above, so EEXIST counts as done.
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST ? 0 : errno;
}

// The top folder of the file system that holds `folder` (a resolved path).
std::string TopFolderOf(std::string folder, dev_t device) {
    // Climbs while the parent is on the same device. With a volume mounted at /mnt/usb,
    // /mnt/usb/a/b stops at /mnt/usb, because /mnt lies on another device.
    while (folder != "/") {
        struct stat status {};
        if (stat(ParentOf(folder).c_str(), &status) != 0 || status.st_dev != device) break;
        folder = ParentOf(folder);
    }
    return folder;
}

// The trash must be on the item's own device, since a rename cannot cross file systems. The home
// trash is used when it qualifies, then the user's folder in a shared .Trash, then .Trash-<uid> in
// the top folder.
int TrashFor(const std::string& parent, dev_t device, TrashPlace* place) {
    const auto folders = orvel::paths::ownFolders();
    if (!folders) return ENOENT;
    const std::string dataHome = folders->applicationSupport.string();
    if (int error = EnsureFolders(dataHome)) return error;
    struct stat home {};
    if (stat(dataHome.c_str(), &home) != 0) return errno;
    if (home.st_dev == device) {
        *place = {JoinPath(dataHome, "Trash"), ""};
        return EnsurePrivateFolder(place->folder);
    }
    const std::string topdir = TopFolderOf(parent, device);
    const std::string uid = std::to_string(geteuid());
    const std::string shared = JoinPath(topdir, ".Trash");
    struct stat status {};
    // An administrator's shared trash counts only when it is a sticky folder and no link.
    if (lstat(shared.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX)) {
        *place = {JoinPath(shared, uid), topdir};
        // A failure here is not final; the search goes on to the user's separate folder.
        if (EnsurePrivateFolder(place->folder) == 0) return 0;
    }
    *place = {JoinPath(topdir, ".Trash-" + uid), topdir};
    return EnsurePrivateFolder(place->folder);
}

// Encodes byte by byte and keeps slashes: a space becomes %20 and é, two bytes in UTF-8, becomes
// %C3%A9. The bytes are taken as unsigned so that the shifted value stays a valid index into the
// digits.
std::string UrlEncoded(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0xF];
        }
    }
    return encoded;
}

// The deletion date is in local time without a zone.
std::string TrashInfo(const std::string& originalPath) {
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + UrlEncoded(originalPath) + "\nDeletionDate=" + date + "\n";
}

// Takes info/<name>.trashinfo exclusively for the first free name of name, name.2, name.3 ...
int ClaimName(const TrashPlace& place, const std::string& name, const std::string& info,
              std::string* claimed) {
    for (unsigned int attempt = 1;; ++attempt) {
        const std::string candidate = attempt == 1 ? name : name + "." + std::to_string(attempt);
        const std::string infoPath = JoinPath(place.folder, "info/" + candidate + ".trashinfo");
        // O_EXCL makes creating the file the claim itself, so two processes cannot both get the
        // same name.
        const int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        struct stat status {};
        // A file can lie in files/ without its info file. Then the name is taken all the same: the
        // new info file is removed and the next number tried. lstat also sees a link whose target
        // is gone.
        const bool taken = lstat(JoinPath(place.folder, "files/" + candidate).c_str(), &status) == 0;
        const bool written = !taken && orvel::writeAll(fd, info);
        const bool closed = close(fd) == 0;
        if (written && closed) {
            *claimed = candidate;
            return 0;
        }
        unlink(infoPath.c_str());
        // The name was free, so writing or closing failed, and another number would not help.
        if (!taken) return EIO;
    }
}

}  // namespace

int MoveToTrash(const std::string& given) {
    std::string path = given;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    // A path without a slash is refused, so relative names need a folder part such as "./a".
    if (path.empty() || path == "/" || slash == std::string::npos) return EINVAL;
    const std::string name = path.substr(slash + 1);
    if (!IsSingleComponent(name)) return EINVAL;
    // Only the parent is resolved, not the last name, so a link is moved to the trash itself and
    // its target stays where it is.
    const auto parent = Resolved(ParentOf(path));
    if (!parent) return errno;
    const std::string item = JoinPath(*parent, name);
    struct stat status {};
    if (lstat(item.c_str(), &status) != 0) return errno;

    TrashPlace place;
    if (int error = TrashFor(*parent, status.st_dev, &place)) return error;
    for (const char* inner : {"files", "info"}) {
        if (int error = EnsurePrivateFolder(JoinPath(place.folder, inner))) return error;
    }
    // With the top folder /mnt/usb, the item /mnt/usb/a/b is recorded as a/b: 8 characters and the
    // slash are dropped. For "/" there is no such prefix to cut, and the full path is kept.
    const std::string original =
        place.topdir.empty() || place.topdir == "/" ? item : item.substr(place.topdir.size() + 1);
    std::string claimed;
    if (int error = ClaimName(place, name, TrashInfo(original), &claimed)) return error;
    if (int error = Ops().RenameWithoutReplacing(item, JoinPath(place.folder, "files/" + claimed))) {
        // The info file was written before the move, so a failed move must take it back, or the
        // trash would list an item it does not hold.
        unlink(JoinPath(place.folder, "info/" + claimed + ".trashinfo").c_str());
        return error;
    }
    return 0;
}

}  // namespace ovv
