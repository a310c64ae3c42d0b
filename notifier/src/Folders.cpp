// Folders made with the permissions the notifier asks for, part by part.
#include <sys/stat.h>

#include "Quillon/QNFoundationExtend.h"

namespace qn {

// Creates a folder chain from the top down, since mkdir makes one level at a time: "/a/b" is tried
// as "/", "/a" and "/a/b". Parts that already exist keep their permissions.
bool CreateAllDirectoryPath(const std::filesystem::path& path, mode_t mode) {
    if (path.empty()) return false;
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return true;
    std::filesystem::path partial;
    for (const auto& component : path) {
        partial /= component;
        struct stat info {};
        if (::stat(partial.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) return false;
            continue;
        }
        // Another process may create the part after the stat above, so EEXIST is no failure yet;
        // the next check decides whether it is a folder.
        if (::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) return false;
        if (!std::filesystem::is_directory(partial, error)) return false;
    }
    return true;
}

}  // namespace qn
