// A chain of folders deeper than a walk goes, made one level at a time below a folder.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace borrin {

// `levels` folders named "d", each inside the one before, below `folder`, with a file "f" in the last.
inline bool MakeDeepTree(const std::filesystem::path& folder, int levels) {
    int current = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; current >= 0 && level < levels; ++level) {
        const int next =
            mkdirat(current, "d", 0700) == 0 ? openat(current, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        close(current);
        current = next;
    }
    if (current < 0) return false;
    const int file = openat(current, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    close(current);
    if (file < 0) return false;
    close(file);
    return true;
}

}  // namespace borrin
