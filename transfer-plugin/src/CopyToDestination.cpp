#include "CopyToDestination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "PendingFile.h"
#include "StoredName.h"

namespace ovt {
namespace {

constexpr std::size_t kChunk = 262144;
constexpr uint64_t kRoomMargin = 10485760;
// A name taken between the choice and the rename is chosen again this often.
constexpr int kNamingAttempts = 6;

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t put = write(fd, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// Copies the whole source from its start, keeping neither in the page cache.
bool CopyData(int source, int target, uint64_t size) {
    std::vector<char> buffer(kChunk);
    uint64_t done = 0;
    while (done < size) {
        const ssize_t got = pread(source, buffer.data(), buffer.size(), static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        if (!WriteAll(target, buffer.data(), static_cast<std::size_t>(got))) return false;
        posix_fadvise(source, static_cast<off_t>(done), got, POSIX_FADV_DONTNEED);
        done += static_cast<uint64_t>(got);
    }
    return true;
}

}  // namespace

CopyOutcome CopyToDestination(const CopyRequest& request, std::string& lastBaseName) {
    CopyOutcome outcome;
    struct stat source {};
    if (!request.freeBytes || fstat(request.source, &source) != 0) return outcome;
    const int folder = request.cameraFolder;
    auto exists = [folder](const std::string& n) {
        struct stat item {};
        return fstatat(folder, n.c_str(), &item, AT_SYMLINK_NOFOLLOW) == 0;
    };
    std::string name = ChooseStoredName(request.fileName, lastBaseName, exists);
    const auto size = static_cast<uint64_t>(source.st_size);
    if (*request.freeBytes < 2 * size + kRoomMargin) {
        outcome.result = CopyResult::NoRoom;
        return outcome;
    }
    PendingFile pending = PendingFile::Create(folder);
    if (!pending) return outcome;
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (!CopyData(request.source, pending.Fd(), size) || futimens(pending.Fd(), times) != 0) return outcome;
    int placed = pending.MoveIntoPlace(name);
    for (int attempt = 1; placed == EEXIST && attempt < kNamingAttempts; ++attempt) {
        name = ChooseStoredName(request.fileName, lastBaseName, exists);
        placed = pending.MoveIntoPlace(name);
    }
    if (placed != 0) return outcome;
    posix_fadvise(pending.Fd(), 0, 0, POSIX_FADV_DONTNEED);
    outcome.result = CopyResult::Copied;
    outcome.storedName = name;
    outcome.stored = pending.ReleaseFd();
    return outcome;
}

}  // namespace ovt
