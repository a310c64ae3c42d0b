// Fork by fork copy into an existing file, in 64 KiB chunks past the page cache, holes kept.
#include <OvbKestonRTL/OvvCopyMove.h>
#include <OvbKestonRTL/OvvFileUtilities.h>
#include <OvbKestonRTL/OvvResultCodes.h>

#include "Catalog.h"
#include "TreeCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cerrno>
#include <vector>

namespace {

constexpr std::size_t kChunk = 65536;
const char* const kResourceForkAttribute = "user.orvel.resourcefork";

enum class Step { kDone, kCancelled, kFailed, kNoFork };

// The data fork: 64-bit offsets, so forks of 4 GiB and more copy whole.
Step CopyDataFork(int in, int out, unsigned long long size, const ovv::Progress& progress) {
    for (unsigned long long offset = 0; offset < size;) {
        const std::size_t length = size - offset < kChunk ? static_cast<std::size_t>(size - offset) : kChunk;
        const off_t at = static_cast<off_t>(offset);
        // Holes stay holes; where the old destination had bytes they are punched out.
        if (ovv::CopyRangeKeepingHoles(in, out, at, at + static_cast<off_t>(length), true) != 0)
            return Step::kFailed;
        posix_fadvise(in, at, static_cast<off_t>(length), POSIX_FADV_DONTNEED);
        posix_fadvise(out, at, static_cast<off_t>(length), POSIX_FADV_DONTNEED);
        offset += length;
        if (!progress.Ask()) return Step::kCancelled;
    }
    // An old destination longer than the source keeps no tail.
    return ftruncate(out, static_cast<off_t>(size)) == 0 ? Step::kDone : Step::kFailed;
}

// The resource fork lives in one extended attribute; it is reported in the same chunks.
Step CopyResourceFork(const char* source, const char* destination, const ovv::Progress& progress) {
    const ssize_t size = getxattr(source, kResourceForkAttribute, nullptr, 0);
    if (size < 0) return Step::kNoFork;
    std::vector<char> fork(static_cast<std::size_t>(size) + 1);
    const ssize_t got = getxattr(source, kResourceForkAttribute, fork.data(), fork.size());
    if (got < 0) return Step::kNoFork;
    for (ssize_t offset = 0; offset < got; offset += static_cast<ssize_t>(kChunk)) {
        if (!progress.Ask()) return Step::kCancelled;
    }
    // A destination that cannot take the fork has no whole copy.
    if (setxattr(destination, kResourceForkAttribute, fork.data(), static_cast<std::size_t>(got), 0) != 0)
        return Step::kFailed;
    return Step::kDone;
}

unsigned int Cancel(const COvvFilePath& destination) {
    OvvDeleteFile(destination);
    return kOvvCancelled;
}

}  // namespace

unsigned int OvvCopyFileEx(const COvvFilePath& source, const COvvFilePath& destination,
                           OvvProgressCallback callback, void* data) {
    const ovv::Progress progress{callback, data, {}};
    FSRef from, to;
    if (source.GetFSRef(&from) != kOvvSuccess || destination.GetFSRef(&to) != kOvvSuccess)
        return kOvvCannotExamine;
    struct stat status {};
    if (stat(from.path, &status) != 0) return kOvvCannotExamine;

    const int in = open(from.path, O_RDONLY | O_CLOEXEC);
    if (in < 0) return kOvvRefused;
    const int out = open(to.path, O_WRONLY | O_CLOEXEC);
    if (out < 0) {
        close(in);
        return kOvvRefused;
    }
    const Step copied = CopyDataFork(in, out, static_cast<unsigned long long>(status.st_size), progress);
    close(in);
    const bool closed = close(out) == 0;
    if (copied == Step::kCancelled) return Cancel(destination);
    if (copied == Step::kFailed || !closed) return kOvvRefused;

    const Step fork = CopyResourceFork(from.path, to.path, progress);
    if (fork == Step::kNoFork) return kOvvSuccess;
    if (fork == Step::kCancelled) return Cancel(destination);
    if (fork == Step::kFailed) return kOvvRefused;

    // Dates and Finder information; the creation date is the file system's own here.
    FSCatalogInfo info{};
    if (ovv::ReadCatalogInfo(from, &info, nullptr) == 0) {
        ovv::WriteModificationDate(to.path, info.contentModDate);
        if (getxattr(from.path, ovv::kFinderInfoAttribute, nullptr, 0) >= 0)
            ovv::WriteFinderInfo(to.path, info);
    }
    return kOvvSuccess;
}
