#include "TreeCopy.h"

#include <orvel/positioned_io.h>
#include <orvel/remove_tree.h>
#include <orvel/unique_fd.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace ovv {
namespace {

// Closes now and tells whether everything written reached the file system.
int CloseChecked(orvel::UniqueFd& fd) { return close(fd.release()) == 0 ? 0 : errno; }

struct Place {
    std::string folder;
    std::string name;
};

Place PlaceOf(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

orvel::UniqueFd OpenFolder(int at, const char* name, bool followLink) {
    return orvel::UniqueFd(
        openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW)));
}

// The names in a folder, sorted so that copies run in a repeatable order.
int ListNames(int folder, std::vector<std::string>* names) {
    const int fd = dup(folder);
    if (fd < 0) return errno;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        const int error = errno;
        close(fd);
        return error;
    }
    rewinddir(dir);
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names->push_back(entry->d_name);
    }
    const int error = errno;
    closedir(dir);
    std::sort(names->begin(), names->end());
    return error;
}

bool IsUserAttribute(const char* name) { return std::strncmp(name, "user.", 5) == 0; }

// The user extended attributes of one open item onto another. A destination file system
// that keeps none takes the data without them.
int CopyAttributes(int from, int to) {
    ssize_t size = flistxattr(from, nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? 0 : errno;
    if (size == 0) return 0;
    std::vector<char> names(static_cast<std::size_t>(size) + 1);
    size = flistxattr(from, names.data(), names.size());
    if (size < 0) return errno;
    std::vector<char> value;
    for (const char* name = names.data(); name < names.data() + size; name += std::strlen(name) + 1) {
        if (!IsUserAttribute(name)) continue;
        const ssize_t length = fgetxattr(from, name, nullptr, 0);
        if (length < 0) return errno;
        value.resize(static_cast<std::size_t>(length) + 1);
        const ssize_t got = fgetxattr(from, name, value.data(), value.size());
        if (got < 0) return errno;
        if (fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) != 0) {
            if (errno == ENOTSUP) return 0;
            return errno;
        }
    }
    return 0;
}

// Owner where allowed, then mode (a change of owner clears set-id bits), then times.
int FinishMetadata(int fd, const struct stat& source) {
    if (fchown(fd, source.st_uid, source.st_gid) != 0) {
        // Someone else's file becomes ours; keep at least its group when we are in it.
        if (fchown(fd, static_cast<uid_t>(-1), source.st_gid) != 0 && errno != EPERM) return errno;
    }
    if (fchmod(fd, source.st_mode & 07777) != 0) return errno;
    const timespec times[2] = {source.st_atim, source.st_mtim};
    return futimens(fd, times) == 0 ? 0 : errno;
}

// Bytes [from, to) at the same offsets, by the kernel where it can, else read and written. A
// source that ends before `to` (it shrank since it was looked at) ends the copy there.
int CopySegment(int in, int out, off_t from, off_t to) {
    while (from < to) {
        loff_t inAt = from, outAt = from;
        const ssize_t copied =
            copy_file_range(in, &inAt, out, &outAt, static_cast<std::size_t>(to - from), 0);
        if (copied > 0) {
            from += copied;
            continue;
        }
        if (copied < 0 && errno == EINTR) continue;
        if (copied == 0) {
            // The end of the file, or a file system whose files the kernel cannot copy (they read
            // as empty to it): only the latter is read.
            struct stat status {};
            if (fstat(in, &status) != 0) return errno;
            if (status.st_size <= from) return 0;
            break;
        }
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF) {
            return errno;
        }
        break;  // the kernel cannot copy here: read and write the rest
    }
    if (from >= to) return 0;
    // Every byte of it is read into before it is written: no need to clear it first.
    const std::size_t size = static_cast<std::size_t>(std::min<off_t>(to - from, off_t(1) << 20));
    const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(size);
    while (from < to) {
        const ssize_t got =
            pread(in, buffer.get(),
                  static_cast<std::size_t>(std::min<off_t>(to - from, static_cast<off_t>(size))), from);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;  // the file became shorter
        if (!orvel::writeAllAt(out, static_cast<uint64_t>(from), buffer.get(), static_cast<std::size_t>(got)))
            return errno;
        from += got;
    }
    return 0;
}

// Makes [from, to) of `out` read as zeros without holding old bytes.
int ClearRange(int out, off_t from, off_t to) {
    if (fallocate(out, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, from, to - from) == 0) return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
    const std::vector<char> zeros(static_cast<std::size_t>(std::min<off_t>(to - from, off_t(1) << 20)));
    for (off_t at = from; at < to;) {
        const auto size =
            static_cast<std::size_t>(std::min<off_t>(to - at, static_cast<off_t>(zeros.size())));
        if (!orvel::writeAllAt(out, static_cast<uint64_t>(at), zeros.data(), size)) return errno;
        at += static_cast<off_t>(size);
    }
    return 0;
}

// As CopyRangeKeepingHoles; `*dataEnd` is where the last data copied ends (`from` when none).
int CopyKeepingHoles(int in, int out, off_t from, off_t to, bool clearHoles, off_t* dataEnd) {
    *dataEnd = from;
    for (off_t at = from; at < to;) {
        off_t data = lseek(in, at, SEEK_DATA);
        if (data < 0 && errno == ENXIO) data = to;  // nothing but a hole to the end
        if (data < 0) {                             // no hole information here
            *dataEnd = to;
            return CopySegment(in, out, at, to);
        }
        data = std::min(data, to);
        if (data > at && clearHoles) {
            if (int error = ClearRange(out, at, data)) return error;
        }
        if (data >= to) return 0;
        off_t hole = lseek(in, data, SEEK_HOLE);
        hole = hole < 0 ? to : std::min(hole, to);
        if (int error = CopySegment(in, out, data, hole)) return error;
        *dataEnd = at = hole;
    }
    return 0;
}

// The whole file's data, its holes kept, and its size (set apart only for a file ending in a hole).
int CopyData(int in, int out, off_t size) {
    off_t dataEnd = 0;
    if (int error = CopyKeepingHoles(in, out, 0, size, false, &dataEnd)) return error;
    if (dataEnd >= size) return 0;
    return ftruncate(out, size) == 0 ? 0 : errno;
}

}  // namespace

int CopyRangeKeepingHoles(int in, int out, off_t from, off_t to, bool clearHoles) {
    off_t dataEnd = from;
    return CopyKeepingHoles(in, out, from, to, clearHoles, &dataEnd);
}

namespace {

class TreeCopier {
public:
    explicit TreeCopier(const Progress& progress) : m_progress(progress) {}

    // Copies `name` in `from` to `toName` in `to`, whose path is `toPath`; `report` asks the
    // callback first.
    int CopyItem(int from, const char* name, int to, const char* toName, const std::string& toPath,
                 bool report) {
        struct stat status {};
        if (fstatat(from, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return errno;
        if (report && !m_progress.AskAbout(toPath)) return ECANCELED;
        switch (status.st_mode & S_IFMT) {
            case S_IFREG:
                return CopyFile(from, name, to, toName);
            case S_IFDIR:
                return CopyFolder(from, name, status, to, toName, toPath);
            case S_IFLNK:
                return CopyLink(from, name, status, to, toName);
            case S_IFIFO:
                if (mkfifoat(to, toName, 0600) != 0) return errno;
                return FinishNode(to, toName, status);
            default:
                return ENOTSUP;  // devices and sockets are no user data
        }
    }

private:
    int CopyFile(int from, const char* name, int to, const char* toName) {
        orvel::UniqueFd in(openat(from, name, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
        if (!in.valid()) return errno;
        struct stat status {};
        if (fstat(in.get(), &status) != 0) return errno;
        if (!S_ISREG(status.st_mode)) return EAGAIN;  // replaced while we looked
        orvel::UniqueFd out(openat(to, toName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out.valid()) return errno;
        int error = CopyData(in.get(), out.get(), status.st_size);
        if (error == 0) error = CopyAttributes(in.get(), out.get());
        if (error == 0) error = FinishMetadata(out.get(), status);
        const int closeError = CloseChecked(out);
        if (error == 0) error = closeError;
        if (error != 0) unlinkat(to, toName, 0);  // a half-written file is no copy
        return error;
    }

    int CopyFolder(int from, const char* name, const struct stat& status, int to, const char* toName,
                   const std::string& toPath) {
        orvel::UniqueFd in = OpenFolder(from, name, false);
        if (!in.valid()) return errno;
        if (mkdirat(to, toName, 0700) != 0) return errno;
        orvel::UniqueFd out = OpenFolder(to, toName, false);
        if (!out.valid()) return errno;
        std::vector<std::string> names;
        int error = ListNames(in.get(), &names);
        for (std::size_t i = 0; error == 0 && i < names.size(); ++i) {
            error = CopyItem(in.get(), names[i].c_str(), out.get(), names[i].c_str(), toPath + "/" + names[i],
                             true);
        }
        // The folder gets its own metadata also when the copy stopped inside it.
        const int attributes = CopyAttributes(in.get(), out.get());
        const int metadata = FinishMetadata(out.get(), status);
        if (error == 0) error = attributes != 0 ? attributes : metadata;
        return error;
    }

    int CopyLink(int from, const char* name, const struct stat& status, int to, const char* toName) {
        std::vector<char> target(static_cast<std::size_t>(status.st_size) + 2);
        const ssize_t length = readlinkat(from, name, target.data(), target.size());
        if (length < 0) return errno;
        if (static_cast<std::size_t>(length) >= target.size() - 1) return EAGAIN;  // changed while we looked
        target[static_cast<std::size_t>(length)] = '\0';
        if (symlinkat(target.data(), to, toName) != 0) return errno;
        return FinishNode(to, toName, status);
    }

    // Owner and times of an item that cannot be opened (a link, a pipe).
    static int FinishNode(int to, const char* name, const struct stat& status) {
        fchownat(to, name, status.st_uid, status.st_gid, AT_SYMLINK_NOFOLLOW);
        if (!S_ISLNK(status.st_mode) && fchmodat(to, name, status.st_mode & 07777, 0) != 0) return errno;
        const timespec times[2] = {status.st_atim, status.st_mtim};
        return utimensat(to, name, times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
    }

    const Progress& m_progress;
};

}  // namespace

int CopyTree(const std::string& source, const std::string& target, const Progress& progress) {
    const Place from = PlaceOf(source), to = PlaceOf(target);
    orvel::UniqueFd fromFolder = OpenFolder(AT_FDCWD, from.folder.c_str(), true);
    if (!fromFolder.valid()) return errno;
    orvel::UniqueFd toFolder = OpenFolder(AT_FDCWD, to.folder.c_str(), true);
    if (!toFolder.valid()) return errno;
    TreeCopier copier(progress);
    return copier.CopyItem(fromFolder.get(), from.name.c_str(), toFolder.get(), to.name.c_str(), target,
                           false);
}

int RemoveTree(const std::string& path) {
    const Place place = PlaceOf(path);
    orvel::UniqueFd folder = OpenFolder(AT_FDCWD, place.folder.c_str(), true);
    if (!folder.valid()) return errno;
    return orvel::removeTreeAt(folder.get(), place.name, {.openUpFolders = true});
}

}  // namespace ovv
