#include "StoredMark.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

#include <orvel/positioned_io.h>

#include "Digest.h"
#include "PendingFile.h"
#include "StoreRound.h"
#include "UniqueFd.h"

namespace ovt {
namespace {

constexpr char kMark[] = "user.orvel.storedAs";
constexpr char kStoringMark[] = "user.orvel.storing";
// A copy's last bytes that tell it from another file of its size.
constexpr uint64_t kDigestedBytes = 65536;
constexpr std::size_t kMaxStoredMarkBytes = 4096;
constexpr char kNotStoredReason[] = "user.orvel.notStored";

// A mark's value: the path, a zero byte, then what the path must still be.
void SetMark(int received, const char* mark, const std::filesystem::path& path, const std::string& identity,
             bool durable) {
    std::string value = path.native();
    if (value.find('\0') != std::string::npos || value.size() + 1 + identity.size() > kMaxStoredMarkBytes)
        return;
    value += '\0';
    value += identity;
    if (fsetxattr(received, mark, value.data(), value.size(), 0) == 0 && durable)
        SyncLettingOthersOn([received] { return fsync(received); });
}

// The mark's value, or none.
std::optional<std::string> MarkValue(int received, const char* mark) {
    std::string value(kMaxStoredMarkBytes, '\0');
    const ssize_t size = fgetxattr(received, mark, value.data(), value.size());
    if (size <= 0) return std::nullopt;
    value.resize(static_cast<std::size_t>(size));
    return value;
}

}  // namespace

void MarkStored(int received, const std::filesystem::path& stored, int storedFile) {
    struct stat receivedInfo {};
    struct stat storedInfo {};
    if (fstat(received, &receivedInfo) != 0 || fstat(storedFile, &storedInfo) != 0) return;
    // The path, then what it must still be: "<stored inode> <size> <received inode> <size>".
    char identity[96];
    const int length =
        std::snprintf(identity, sizeof identity, "%ju %jd %ju %jd", static_cast<uintmax_t>(storedInfo.st_ino),
                      static_cast<intmax_t>(storedInfo.st_size), static_cast<uintmax_t>(receivedInfo.st_ino),
                      static_cast<intmax_t>(receivedInfo.st_size));
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof identity) return;
    SetMark(received, kMark, stored, std::string(identity, static_cast<std::size_t>(length)), false);
}

std::optional<std::filesystem::path> StoredEarlier(int received) {
    const auto mark = MarkValue(received, kMark);
    if (!mark) return std::nullopt;
    const std::string& value = *mark;
    const std::size_t end = value.find('\0');
    const std::string path = value.substr(0, end);
    struct stat receivedInfo {};
    struct stat item {};
    if (path.empty() || fstat(received, &receivedInfo) != 0 || lstat(path.c_str(), &item) != 0 ||
        !S_ISREG(item.st_mode))
        return std::nullopt;
    if (end == std::string::npos) {
        // The build before marked with the path alone: believed only of a second name of this file.
        if (item.st_dev != receivedInfo.st_dev || item.st_ino != receivedInfo.st_ino) return std::nullopt;
        return std::filesystem::path(path);
    }
    uintmax_t storedInode = 0;
    intmax_t storedSize = 0;
    uintmax_t receivedInode = 0;
    intmax_t receivedSize = 0;
    int consumed = 0;
    const std::string identity = value.substr(end + 1);
    if (std::sscanf(identity.c_str(), "%ju %jd %ju %jd%n", &storedInode, &storedSize, &receivedInode,
                    &receivedSize, &consumed) != 4 ||
        static_cast<std::size_t>(consumed) != identity.size() ||
        storedInode != static_cast<uintmax_t>(item.st_ino) || storedSize != item.st_size ||
        receivedInode != static_cast<uintmax_t>(receivedInfo.st_ino) || receivedSize != receivedInfo.st_size)
        return std::nullopt;
    return std::filesystem::path(path);
}

namespace {

// The digest of a copy's last bytes (all of a small one's), with its size.
std::optional<std::string> IdentityOfCopy(int file) {
    const auto size = orvel::sizeOfOpenFile(file);
    if (!size) return std::nullopt;
    std::string last(std::min(kDigestedBytes, *size), '\0');
    if (!orvel::readAllAt(file, *size - last.size(), last.data(), last.size())) return std::nullopt;
    char identity[64];
    std::snprintf(identity, sizeof identity, "%" PRIu64 " %016" PRIx64, *size, DigestOf(last));
    return identity;
}

}  // namespace

void MarkStoring(int received, const std::filesystem::path& stored, int storedFile) {
    // Read through an open of its own: the stamp wrote the copy through another
    // one, and FUSE FAT reads nothing through the first after that write.
    const UniqueFd copy(open(("/proc/self/fd/" + std::to_string(storedFile)).c_str(), O_RDONLY | O_CLOEXEC));
    const auto identity = copy ? IdentityOfCopy(copy.get()) : std::nullopt;
    if (identity) SetMark(received, kStoringMark, stored, *identity, true);
}

std::optional<std::filesystem::path> StoredBeforeItsMark(int received) {
    const auto mark = MarkValue(received, kStoringMark);
    if (!mark) return std::nullopt;
    const std::string& value = *mark;
    const std::size_t end = value.find('\0');
    if (end == std::string::npos || end == 0) return std::nullopt;
    const std::filesystem::path path = value.substr(0, end);
    const UniqueFd stored(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!stored || fstat(stored.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        IdentityOfCopy(stored.get()) != value.substr(end + 1))
        return std::nullopt;
    MarkStored(received, path, stored.get());
    return path;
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
