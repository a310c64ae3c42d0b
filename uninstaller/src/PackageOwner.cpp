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

constexpr const char* kDpkgQuery = "/usr/bin/dpkg-query";
// dpkg-query's answer for one path is a few lines; more is no answer we take.
constexpr std::size_t kMaxOutputBytes = 64 * 1024;

// The folders a merged /usr makes links into /usr.
constexpr std::array<std::string_view, 6> kMergedFolders = {"bin", "sbin", "lib", "lib32", "lib64", "libx32"};

std::optional<std::string> OwnerOfSpelling(const std::string& path);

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

std::optional<std::string> PackagesNaming(const std::string& output, const std::string& path) {
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        start = end + 1;
        const std::size_t colon = line.find(": ");
        if (colon != std::string::npos && colon > 0 &&
            line.compare(colon + 2, std::string::npos, path) == 0 && !line.starts_with("diversion ")) {
            return line.substr(0, colon);
        }
    }
    return std::nullopt;
}

std::optional<std::string> DebianPackageOwning(const std::string& path) {
    if (access(kDpkgQuery, X_OK) != 0) return std::nullopt;
    for (const std::string& spelling : MergedUsrSpellings(path)) {
        if (auto packages = OwnerOfSpelling(spelling)) return packages;
    }
    return std::nullopt;
}

namespace {

std::optional<std::string> OwnerOfSpelling(const std::string& path) {
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    orvel::UniqueFd readEnd(ends[0]);
    orvel::UniqueFd writeEnd(ends[1]);
    const orvel::UniqueFd null(open("/dev/null", O_WRONLY | O_CLOEXEC));
    orvel::SpawnRequest request;
    request.program = kDpkgQuery;
    request.arguments = {"-S", path};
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
    std::string output;
    char chunk[4096];
    for (ssize_t n; (n = read(readEnd.get(), chunk, sizeof chunk)) > 0;) {
        if (output.size() < kMaxOutputBytes) output.append(chunk, std::size_t(n));
    }
    try {
        if (orvel::waitForExit(child) != 0) return std::nullopt;
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    return PackagesNaming(output, path);
}

}  // namespace

}  // namespace sweeptor
