#include "StoredMark.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <string>

namespace ovt {
namespace {

constexpr char kMark[] = "user.orvel.storedAs";
constexpr std::size_t kMaxMarkBytes = 4096;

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

}  // namespace ovt
