#include "CopyMoveRequest.h"

#include <OvbKestonRTL/COvvFileHandle.h>
#include <OvbKestonRTL/OvvFileUtilities.h>
#include <OvbKestonRTL/OvvResultCodes.h>

#include "FileNames.h"
#include "FileSystemOps.h"
#include "FreeSpace.h"

#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ovv {
namespace {

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string ParentOf(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool SameItem(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `item` is the folder at `path` or one of the folders above it (links resolved).
bool IsAtOrAbove(const struct stat& item, const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return false;
    std::string folder = resolved;
    std::free(resolved);
    for (;;) {
        struct stat status {};
        if (stat(folder.c_str(), &status) == 0 && SameItem(status, item)) return true;
        if (folder == "/") return false;
        folder = ParentOf(folder);
    }
}

// A free name beside `path` for an item being made or parked.
std::string FreeNameBeside(const std::string& path) {
    static std::atomic<unsigned int> counter{0};
    const std::string folder = ParentOf(path);
    for (;;) {
        char name[40];
        std::snprintf(name, sizeof name, ".OvvReplace%d.%u", static_cast<int>(getpid()),
                      counter.fetch_add(1));
        const std::string candidate = JoinPath(folder, name);
        struct stat status {};
        if (lstat(candidate.c_str(), &status) != 0 && errno == ENOENT) return candidate;
    }
}

// A free name beside `path` that a user sees: "<name>.old", "<name>.old-2", ...
std::string VisibleNameBeside(const std::string& path) {
    for (unsigned int number = 1;; ++number) {
        const std::string candidate = path + ".old" + (number == 1 ? "" : "-" + std::to_string(number));
        struct stat status {};
        if (lstat(candidate.c_str(), &status) != 0 && errno == ENOENT) return candidate;
    }
}

// Puts the item at `fresh` in the place of the one at `destination`; afterwards `fresh`
// names the old item. Where the file system cannot exchange, the old item is parked under a
// free name first and comes back when the new one cannot take its place.
int ExchangeIn(const std::string& fresh, const std::string& destination, std::string* old) {
    FileSystemOps& ops = Ops();
    int error = ops.Rename(fresh, destination, RENAME_EXCHANGE);
    if (error == 0) {
        *old = fresh;
        return 0;
    }
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return error;
    const std::string parked = FreeNameBeside(destination);
    if ((error = ops.RenameWithoutReplacing(destination, parked)) != 0) return error;
    if ((error = ops.RenameWithoutReplacing(fresh, destination)) != 0) {
        ops.RenameWithoutReplacing(parked, destination);
        return error;
    }
    *old = parked;
    return 0;
}

class Runner {
public:
    explicit Runner(const CopyMoveRequest& request) : m_request(request) {}

    unsigned int Run(std::string* made) {
        if (m_request.source.empty() || m_request.folder.empty()) return kOvvRefused;
        if (m_request.name && !IsSingleComponent(*m_request.name)) return kOvvRefused;
        m_source = WithoutTrailingSlashes(m_request.source);
        const std::string& source = m_source;
        m_destination = WithoutTrailingSlashes(m_request.name ? JoinPath(m_request.folder, *m_request.name)
                                                              : m_request.folder);

        // The texts first, as callers expect.
        if (m_request.sameInsideChecks) {
            if (source == m_destination) return kOvvSameItem;
            if (OvvIsSubFolder(Utf8String(source), Utf8String(m_destination))) return kOvvInsideItself;
        }
        struct stat sourceStatus {};
        if (lstat(source.c_str(), &sourceStatus) != 0) return kOvvRefused;
        if (m_request.sourceMustBeAccessible) {
            const unsigned int attributes = COvvFileHandle(PathOfText(source)).GetAttribute();
            if (!(attributes & (COvvFileHandle::kAttributeReadable | COvvFileHandle::kAttributeWritable))) {
                return kOvvRefused;
            }
        }
        struct stat parentStatus {};
        const std::string parent = ParentOf(m_destination);
        if (stat(parent.c_str(), &parentStatus) != 0 || !S_ISDIR(parentStatus.st_mode)) return kOvvRefused;

        // Then the items: different texts may name one item ("/a/b/", "/a/./b", a link).
        struct stat destinationStatus {};
        const bool exists = lstat(m_destination.c_str(), &destinationStatus) == 0;
        const bool replacing = m_request.existing == CopyMoveRequest::Existing::kReplaced;
        if (exists && SameItem(destinationStatus, sourceStatus)) {
            if (m_request.sameInsideChecks) return kOvvSameItem;
            return replacing ? kOvvInsideItself : kOvvRefused;
        }
        if (S_ISDIR(sourceStatus.st_mode) && IsAtOrAbove(sourceStatus, parent))
            return Checked(kOvvInsideItself);

        if (exists) {
            if (!replacing) return LowSpace(kOvvRefused);
            // The item to be replaced must not hold the source.
            if (S_ISDIR(destinationStatus.st_mode) && IsAtOrAbove(destinationStatus, ParentOf(source))) {
                return kOvvInsideItself;
            }
        }
        const unsigned int result =
            m_request.kind == CopyMoveRequest::Kind::kCopy ? Copy(exists) : Move(exists);
        if (result == kOvvSuccess && made) *made = m_destination;
        return result;
    }

private:
    unsigned int Checked(unsigned int code) const { return m_request.sameInsideChecks ? code : kOvvRefused; }

    unsigned int LowSpace(unsigned int code) const {
        return m_request.lowSpaceRule ? ApplyLowSpaceRule(code, m_request.folder) : code;
    }

    void ReportError(int error) const {
        if (error != ECANCELED && m_request.shouldProceedAfterError) m_request.shouldProceedAfterError(error);
    }

    unsigned int Failure(int error) const {
        return error == ECANCELED ? kOvvCancelled : LowSpace(kOvvRefused);
    }

    // A replaced destination: the new item, made at `fresh`, takes its place; then the old
    // goes. Until the new item has the place (`placed`), a failure leaves `fresh` there and the
    // destination as it was. An old item that cannot be removed whole fails the call with the new
    // one in place; what is left of it gets a name a user sees beside it, never a hidden one.
    unsigned int Replace(const std::string& fresh, bool* placed) {
        *placed = false;
        std::string old;
        if (int error = ExchangeIn(fresh, m_destination, &old)) return Failure(error);
        *placed = true;
        if (int error = RemoveTree(old)) {
            Ops().RenameWithoutReplacing(old, VisibleNameBeside(m_destination));
            return Failure(error);
        }
        return kOvvSuccess;
    }

    unsigned int Copy(bool exists) {
        const std::string target = exists ? FreeNameBeside(m_destination) : m_destination;
        if (int error = CopyTree(m_source, target, m_request.progress)) {
            if (exists) RemoveTree(target);
            ReportError(error);
            return Failure(error);
        }
        if (exists) {
            bool placed = false;
            if (unsigned int result = Replace(target, &placed)) {
                if (!placed) RemoveTree(target);
                return result;
            }
        }
        m_request.progress.Finish();
        return kOvvSuccess;
    }

    unsigned int Move(bool exists) {
        const std::string target = exists ? FreeNameBeside(m_destination) : m_destination;
        const int error = Ops().RenameWithoutReplacing(m_source, target);
        if (error == EXDEV) return MoveAcrossVolumes(exists);
        if (error != 0) return Failure(error);
        if (exists) {
            bool placed = false;
            if (unsigned int result = Replace(target, &placed)) {
                if (!placed) Ops().RenameWithoutReplacing(target, m_source);
                return result;
            }
        }
        m_request.progress.Finish();
        return kOvvSuccess;
    }

    // A copy beside the destination that takes its place whole; the source goes only after.
    unsigned int MoveAcrossVolumes(bool exists) {
        const std::string target = FreeNameBeside(m_destination);
        if (int error = CopyTree(m_source, target, m_request.progress)) {
            RemoveTree(target);
            ReportError(error);
            return Failure(error);
        }
        unsigned int replaced = kOvvSuccess;
        if (exists) {
            bool placed = false;
            if ((replaced = Replace(target, &placed)) != kOvvSuccess && !placed) {
                RemoveTree(target);
                return replaced;
            }
        } else if (int error = Ops().RenameWithoutReplacing(target, m_destination)) {
            RemoveTree(target);
            return Failure(error);
        }
        // The new item has its place: the source goes, also when the old item could not.
        if (RemoveTree(m_source) != 0) return LowSpace(kOvvRefused);
        if (replaced != kOvvSuccess) return replaced;
        m_request.progress.Finish();
        return kOvvSuccess;
    }

    const CopyMoveRequest& m_request;
    std::string m_source;
    std::string m_destination;
};

}  // namespace

unsigned int ApplyLowSpaceRule(unsigned int code, const std::string& folder) {
    if (code != kOvvRefused) return code;
    const COvvFileHandle handle(PathOfText(folder));
    if ((handle.GetAttribute() & COvvFileHandle::kAttributeWritable) && HasLittleFreeSpace(folder))
        return kOvvNoRoom;
    return code;
}

unsigned int RunCopyMove(const CopyMoveRequest& request, std::string* destination) {
    return Runner(request).Run(destination);
}

}  // namespace ovv
