/*
 * Reads from /proc which root folder another process was started under, and gives roots one
 * spelling so that they compare as paths. The first three command-line strings decide whether
 * there is a root, and a relative one is completed from that process's own working folder. An
 * empty path means no root, an empty optional that /proc could not be read.
 */
#include "QNProcessRoot.h"

#include <limits.h>

#include <string>
#include <string_view>
#include <vector>

#include "orvel/small_file.h"

namespace qnlaunch {

namespace fs = std::filesystem;

namespace {

// The program's path, "--root" and the folder, with room for the toolkit's own options after them.
constexpr std::uintmax_t kCommandLineLimit = 4 * PATH_MAX;

}  // namespace

fs::path QNAbsoluteRoot(const fs::path& folder, const fs::path& workingFolder) {
    if (folder.empty()) return {};
    std::error_code error;
    const fs::path absolute = folder.is_absolute() ? folder : workingFolder / folder;
    fs::path resolved = fs::weakly_canonical(absolute, error);
    if (error) resolved = absolute.lexically_normal();
    // A trailing slash leaves an empty last component, so /a/ would differ from /a; a bare /
    // stays.
    if (resolved.has_relative_path() && resolved.filename().empty()) resolved = resolved.parent_path();
    return resolved;
}

std::optional<fs::path> QNProcessRoot(pid_t pid) {
    const fs::path process = "/proc/" + std::to_string(pid);
    const auto commandLine = orvel::readSmallFile(process / "cmdline", kCommandLineLimit);
    if (!commandLine) return std::nullopt;
    std::vector<std::string_view> arguments;
    // Each NUL ends one argument, so an empty argument still counts as one.
    for (std::string_view rest = *commandLine; !rest.empty() && arguments.size() < 3;) {
        const auto end = rest.find('\0');
        arguments.push_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    if (arguments.size() < 3 || arguments[1] != "--root" || arguments[2].empty()) return fs::path();
    const fs::path folder(arguments[2]);
    if (folder.is_absolute()) return QNAbsoluteRoot(folder, {});
    std::error_code error;
    const fs::path workingFolder = fs::read_symlink(process / "cwd", error);
    if (error) return std::nullopt;
    return QNAbsoluteRoot(folder, workingFolder);
}

}  // namespace qnlaunch
