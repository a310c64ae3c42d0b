#include "PackageOwner.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <string_view>
#include <system_error>

#include <orvel/processes.h>
#include <orvel/unique_fd.h>

#include "ToolRun.h"

namespace sweeptor {
namespace {

// dpkg-query's answer for one path is a few lines; more is no answer we take.
constexpr std::size_t kMaxOutputBytesPerPath = 64 * 1024;
// The paths of one run: well below the kernel's limit on a command line.
constexpr std::size_t kMaxArgumentBytes = 256 * 1024;
// dpkg-query's status when some path is owned by no package; it names the others all the same.
constexpr int kDpkgQueryNotFound = 1;

// The folders a merged /usr makes links into /usr.
constexpr std::array<std::string_view, 6> kMergedFolders = {"bin", "sbin", "lib", "lib32", "lib64", "libx32"};

// A package as dpkg-query names it: "name" or "name:arch".
bool IsPackageName(std::string_view name) {
    const auto allowed = [](std::string_view part, std::string_view extra) {
        if (part.empty()) return false;
        for (const char c : part) {
            if (!(c >= 'a' && c <= 'z') && !(c >= '0' && c <= '9') && extra.find(c) == std::string_view::npos)
                return false;
        }
        return true;
    };
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos) return allowed(name, "+-.");
    return allowed(name.substr(0, colon), "+-.") && allowed(name.substr(colon + 1), "-");
}

// "a, b:amd64": a line of owners, not "diversion by x from" or "local diversion to".
bool IsPackageList(std::string_view list) {
    for (std::size_t start = 0;;) {
        const std::size_t end = list.find(", ", start);
        if (!IsPackageName(list.substr(start, end - start))) return false;
        if (end == std::string_view::npos) return true;
        start = end + 2;
    }
}

// dpkg-query -S's output for these patterns; none when it could not run or failed otherwise than
// by a path no package owns.
std::optional<std::string> QueryOwners(const std::string& program, const std::vector<std::string>& paths) {
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    orvel::UniqueFd readEnd(ends[0]);
    orvel::UniqueFd writeEnd(ends[1]);
    const orvel::UniqueFd null(open("/dev/null", O_WRONLY | O_CLOEXEC));
    orvel::SpawnRequest request;
    request.program = program;
    request.arguments = {"-S"};
    request.arguments.insert(request.arguments.end(), paths.begin(), paths.end());
    request.environment = CleanToolEnvironment();
    request.workingFolder = "/";
    request.standardOutput = writeEnd.get();
    request.standardError = null.get();
    pid_t child = -1;
    try {
        child = orvel::spawnProcess(request);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    writeEnd = orvel::UniqueFd();
    const std::size_t limit = kMaxOutputBytesPerPath * paths.size();
    std::string output;
    char chunk[4096];
    for (ssize_t n; (n = read(readEnd.get(), chunk, sizeof chunk)) > 0;) {
        if (output.size() < limit) output.append(chunk, std::size_t(n));
    }
    try {
        const int status = orvel::waitForExit(child);
        if (status != 0 && status != kDpkgQueryNotFound) return std::nullopt;
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    return output;
}

}  // namespace

std::vector<std::string> MergedUsrSpellings(const std::string& path) {
    std::vector<std::string> spellings{path};
    for (const std::string_view folder : kMergedFolders) {
        const std::string top = "/" + std::string(folder);
        const std::string usr = "/usr" + top;
        if (path.starts_with(usr + "/")) {
            spellings.push_back(path.substr(4));
        } else if (path.starts_with(top + "/")) {
            spellings.push_back("/usr" + path);
        }
    }
    return spellings;
}

std::map<std::string, std::string> OwnersListed(const std::string& output) {
    std::map<std::string, std::string> owners;
    // dpkg keeps one path a line in its database, so no path it names holds a line break; a
    // package list holds no ": ", so the first one ends it.
    for (std::size_t start = 0; start < output.size();) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string_view line = std::string_view(output).substr(start, end - start);
        start = end + 1;
        const std::size_t colon = line.find(": ");
        if (colon == std::string_view::npos || !IsPackageList(line.substr(0, colon))) continue;
        owners.emplace(line.substr(colon + 2), line.substr(0, colon));
    }
    return owners;
}

std::vector<std::optional<std::string>> DebianPackageOwners::operator()(
    const std::vector<std::string>& paths) const {
    std::vector<std::optional<std::string>> found(paths.size());
    if (access(program.c_str(), X_OK) != 0) return found;
    std::vector<std::vector<std::string>> spellings;
    for (const std::string& path : paths) spellings.push_back(MergedUsrSpellings(path));
    // Each run reads dpkg's whole database: as many paths a run as a command line safely holds.
    for (std::size_t first = 0; first < paths.size();) {
        std::vector<std::string> asked;
        std::size_t bytes = 0;
        std::size_t next = first;
        for (; next < paths.size(); ++next) {
            std::size_t more = 0;
            for (const std::string& spelling : spellings[next]) more += spelling.size() + 1;
            if (next > first && bytes + more > kMaxArgumentBytes) break;
            bytes += more;
            asked.insert(asked.end(), spellings[next].begin(), spellings[next].end());
        }
        if (const auto output = QueryOwners(program, asked)) {
            const auto owners = OwnersListed(*output);
            for (std::size_t index = first; index < next; ++index) {
                for (const std::string& spelling : spellings[index]) {
                    if (const auto owner = owners.find(spelling); owner != owners.end()) {
                        found[index] = owner->second;
                        break;
                    }
                }
            }
        }
        first = next;
    }
    return found;
}

}  // namespace sweeptor
