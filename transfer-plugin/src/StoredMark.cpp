#include "StoredMark.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>

#include "PendingFile.h"

namespace ovt {
namespace {

constexpr char kMark[] = "user.orvel.storedAs";
constexpr std::size_t kMaxMarkBytes = 4096;
constexpr char kNotStoredReason[] = "user.orvel.notStored";

}  // namespace

void MarkStored(int received, const std::filesystem::path& stored) {
    const std::string& path = stored.native();
    fsetxattr(received, kMark, path.data(), path.size(), 0);
}

std::optional<std::filesystem::path> StoredEarlier(int received) {
    std::string path(kMaxMarkBytes, '\0');
    const ssize_t size = fgetxattr(received, kMark, path.data(), path.size());
    if (size <= 0) return std::nullopt;
    path.resize(static_cast<std::size_t>(size));
    struct stat item {};
    if (lstat(path.c_str(), &item) != 0 || !S_ISREG(item.st_mode)) return std::nullopt;
    return std::filesystem::path(path);
}

std::optional<std::string> StoredAsLinkIn(int folder, int received) {
    struct stat file {};
    if (fstat(received, &file) != 0 || file.st_nlink < 2) return std::nullopt;
    const int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return std::nullopt;
    DIR* entries = fdopendir(listed);
    if (entries == nullptr) {
        close(listed);
        return std::nullopt;
    }
    std::optional<std::string> found;
    while (const dirent* entry = readdir(entries)) {
        struct stat item {};
        // Not by d_ino: some file systems (overlayfs) report another number there.
        if (!IsPendingFileName(entry->d_name) &&
            fstatat(folder, entry->d_name, &item, AT_SYMLINK_NOFOLLOW) == 0 && item.st_dev == file.st_dev &&
            item.st_ino == file.st_ino) {
            found = entry->d_name;
            break;
        }
    }
    closedir(entries);
    return found;
}

bool ForgetMarkOfLink(int stored, const std::filesystem::path& path) {
    struct stat opened {};
    struct stat named {};
    if (fstat(stored, &opened) != 0 || opened.st_nlink > 1) return false;
    // Not when the user removed the stored name and the host's is the one left.
    if (lstat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
        return true;
    fremovexattr(stored, kMark);
    return true;
}

void NoteNotStored(const std::filesystem::path& received, const std::string& reason) {
    if (!received.empty()) setxattr(received.c_str(), kNotStoredReason, reason.data(), reason.size(), 0);
}

}  // namespace ovt
