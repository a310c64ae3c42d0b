// Copying a folder tree with progress and per-item questions.
#pragma once

#include <OvbKestonRTL/OvvCopyMove.h>

#include <sys/types.h>

#include <functional>
#include <string>

namespace ovv {

// The caller's progress callback and its data; without a callback nothing is asked. A copy
// asks about each item by its path through `willProcess` when it is set (a path handler).
struct Progress {
    OvvProgressCallback callback = nullptr;
    void* data = nullptr;
    std::function<bool(const std::string& path)> willProcess;

    // Whether to go on.
    bool Ask() const { return !callback || callback(data); }
    // Whether to go on with the item at `path`.
    bool AskAbout(const std::string& path) const { return willProcess ? willProcess(path) : Ask(); }
    // The last report, whose answer does not count.
    void Finish() const {
        if (callback) callback(data);
    }
};

// Copies the item at `source` (a link is copied as the link) to `target`, which must not
// exist. Every item is created exclusively and carries data, mode, owner where allowed,
// times and user extended attributes. The callback is asked before each item created below
// `target` (not for `target` itself); a false answer stops the copy before that item.
// A file that fails half-written is removed; items completed before stay.
// 0, ECANCELED after a cancel, or the errno of the first failure.
int CopyTree(const std::string& source, const std::string& target, const Progress& progress);

// Copies bytes [from, to) of `in` to the same offsets of `out`, the data only: a hole of `in`
// stays a hole of `out` (punched out where `out` may hold old bytes: `clearHoles`). Where the
// file system cannot tell holes, everything is copied. 0 or errno.
int CopyRangeKeepingHoles(int in, int out, off_t from, off_t to, bool clearHoles);

// Removes the item at `path` with everything below it; never follows a link (a link is
// removed itself). Folders of ours without write permission are opened up to be emptied.
// 0 or the errno of the first failure.
int RemoveTree(const std::string& path);

}  // namespace ovv
