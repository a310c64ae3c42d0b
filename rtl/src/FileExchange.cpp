/*
 * Exchanges the data of two files while each path keeps its own settable information.
 * ExchangeFiles first asks the file system for an atomic exchange and falls back to Emulate when
 * that is not supported. Emulate does the same with a list of renames and information writes, each
 * paired with its reverse, which RunUndoable rolls back on failure. Results are 0 or an errno
 * value, and folders are refused with EISDIR.
 */
#include "FileExchange.h"

#include "FileSystemOps.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <vector>

namespace ovv {
namespace {

constexpr unsigned int kFirstHexName = 0x3E1C5A07;

struct Place {
    std::string folder;
    std::string name;
    std::string Path() const { return folder + "/" + name; }
};

Place PlaceOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    // For "/f" the folder is empty, so that Path() gives "/f" again and not "//f".
    return {slash == 0 ? "" : path.substr(0, slash), path.substr(slash + 1)};
}

// A name of 8 hexadecimal digits free in both folders.
int MakeUniqueHexName(unsigned int* counter, const std::string& first, const std::string& second,
                      std::string* name) {
    for (;;) {
        char text[9];
        std::snprintf(text, sizeof text, "%08X", *counter);
        // Advanced on every try, so a second call with the same counter cannot return the name
        // just given out, although no file has that name yet.
        ++*counter;
        struct stat status {};
        bool taken = false;
        for (const std::string* folder : {&first, &second}) {
            if (lstat((*folder + "/" + text).c_str(), &status) == 0) {
                taken = true;
            } else if (errno != ENOENT) {
                // An error other than ENOENT does not show that the name is free, and trying
                // further names could go on without end.
                return errno;
            }
        }
        if (!taken) {
            *name = text;
            return 0;
        }
    }
}

// Both functions give 0 or an error; `undo` is meant to run only after `run` has succeeded.
struct Step {
    std::function<int()> run;
    std::function<int()> undo;
};

// Runs the steps in order; a failing step has the steps before it undone, last first.
int RunUndoable(const std::vector<Step>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const int error = steps[i].run();
        // If the step at index 2 fails, the undo functions of 1 and then 0 run, and the error of
        // step 2 is returned. The failed step itself is not undone.
        if (error == 0) continue;
        while (i-- > 0) steps[i].undo();
        return error;
    }
    return 0;
}

int Emulate(FileSystemOps& ops, const std::string& a, const std::string& b) {
    struct stat statusA {
    }, statusB{};
    // Everything up to the list of steps only reads, so an error there leaves both files as they
    // were.
    if (stat(a.c_str(), &statusA) != 0 || stat(b.c_str(), &statusB) != 0) return errno;
    SettableInfo infoA, infoB;
    if (int error = ops.ReadSettable(a, &infoA)) return error;
    if (int error = ops.ReadSettable(b, &infoB)) return error;
    if (statusA.st_dev != statusB.st_dev) return EXDEV;
    if (S_ISDIR(statusA.st_mode) || S_ISDIR(statusB.st_mode)) return EISDIR;

    const Place placeA = PlaceOf(a), placeB = PlaceOf(b);
    unsigned int counter = kFirstHexName;
    std::string hexA, hexB;
    if (int error = MakeUniqueHexName(&counter, placeA.folder, placeB.folder, &hexA)) return error;
    if (int error = MakeUniqueHexName(&counter, placeA.folder, placeB.folder, &hexB)) return error;

    const std::string parkedA = Place{placeA.folder, hexA}.Path(),
                      parkedB = Place{placeB.folder, hexB}.Path();
    // With a = "/x/f" and b = "/y/g", a is parked as "/x/3E1C5A07" and moved to "/y/3E1C5A07" if
    // that name is free. In a shared folder the moved and parked paths are the same and the moving
    // steps are left out.
    const bool moves = placeA.folder != placeB.folder;
    const std::string movedA = moves ? Place{placeB.folder, hexA}.Path() : parkedA;
    const std::string movedB = moves ? Place{placeA.folder, hexB}.Path() : parkedB;
    auto rename = [&ops](const std::string& from, const std::string& to) {
        // The paths are captured by copy because the steps run later; `ops` is captured by
        // reference and outlives them.
        return [&ops, from, to] { return ops.RenameWithoutReplacing(from, to); };
    };
    auto settable = [&ops](const std::string& path, const SettableInfo& info) {
        return [&ops, path, info] { return ops.WriteSettable(path, info); };
    };

    // Both files leave their names before either takes its new one, since the renames do not
    // replace an existing item.
    std::vector<Step> steps = {
        {rename(a, parkedA), rename(parkedA, a)},
        {rename(b, parkedB), rename(parkedB, b)},
    };
    if (moves) {
        steps.push_back({rename(parkedA, movedA), rename(movedA, parkedA)});
        steps.push_back({rename(parkedB, movedB), rename(movedB, parkedB)});
    }
    // Each path keeps its own settable information: a's data gets b's, and b's data a's.
    steps.push_back({settable(movedA, infoB), settable(movedA, infoA)});
    steps.push_back({settable(movedB, infoA), settable(movedB, infoB)});
    steps.push_back({rename(movedA, b), rename(b, movedA)});
    steps.push_back({rename(movedB, a), rename(a, movedB)});
    return RunUndoable(steps);
}

}  // namespace

int ExchangeFiles(FileSystemOps& ops, const std::string& a, const std::string& b) {
    // Read before the exchange, because afterwards each path leads to the other file's inode.
    SettableInfo infoA, infoB;
    if (int error = ops.ReadSettable(a, &infoA)) return error;
    if (int error = ops.ReadSettable(b, &infoB)) return error;
    struct stat statusA {
    }, statusB{};
    if (stat(a.c_str(), &statusA) != 0 || stat(b.c_str(), &statusB) != 0) return errno;
    if (S_ISDIR(statusA.st_mode) || S_ISDIR(statusB.st_mode)) return EISDIR;

    const int error = ops.Rename(a, b, RENAME_EXCHANGE);
    // These errors mean the exchange is not supported here and nothing has changed yet, so the
    // emulation starts from the original state.
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) return Emulate(ops, a, b);
    if (error != 0) return error;
    // The data changed places with everything the inode carries; the paths keep their own.
    ops.WriteSettable(a, infoA);
    ops.WriteSettable(b, infoB);
    return 0;
}

}  // namespace ovv
