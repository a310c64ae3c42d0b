// Speed of the runtime library's copy engine: OvvCopyFolderEx of a tree of 5,000 small files
// (50 folders of 100, 4 KiB each) and one 1 GiB file, beside cp -a of the same tree in the
// same run. Both copy from a warm cache into the same folder, alternately, and each figure
// is the best of three runs; the copies are removed between runs, untimed. Prints the ratio
// cp -a time / OvvCopyFolderEx time (the target is 0.8 or more) and, for information,
// OvvCopyFileEx of the 1 GiB file (64 KiB chunks past the page cache).
//
//   rtl_copy_bench [work folder]   (default: a new folder in the current one; needs ~3.5 GiB)
#include <OvbKestonRTL/COvvFilePath.h>
#include <OvbKestonRTL/COvvStringData.h>
#include <OvbKestonRTL/OvvCopyMove.h>
#include <OvbKestonRTL/OvvResultCodes.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFolders = 50;
constexpr int kFilesPerFolder = 100;
constexpr std::size_t kSmallFileBytes = 4096;
constexpr std::size_t kLargeFileBytes = std::size_t(1) << 30;
constexpr int kRepeats = 3;

COvvStringData Utf8(const std::string& text) {
    COvvStringData string;
    string.InitWithUtf8(text.c_str());
    return string;
}

COvvFilePath PathOf(const std::string& text) {
    COvvFilePath path;
    const COvvStringData string = Utf8(text);
    path.Initialize(&string);
    return path;
}

void MakeTree(const fs::path& root) {
    const std::string small(kSmallFileBytes, 's');
    for (int folder = 0; folder < kFolders; ++folder) {
        const fs::path dir = root / ("folder" + std::to_string(folder));
        fs::create_directories(dir);
        for (int file = 0; file < kFilesPerFolder; ++file) {
            std::ofstream(dir / ("file" + std::to_string(file) + ".jpg"), std::ios::binary) << small;
        }
    }
    std::ofstream large(root / "large.raw", std::ios::binary);
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 2654435761u >> 24);
    for (std::size_t written = 0; written < kLargeFileBytes; written += block.size()) {
        large.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

// Reads every file once so that both copies start from the same warm cache.
void Warm(const fs::path& root) {
    std::vector<char> buffer(1 << 20);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
        }
    }
}

bool RunCp(const fs::path& source, const fs::path& target) {
    const pid_t child = fork();
    if (child == 0) {
        execlp("cp", "cp", "-a", source.c_str(), target.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The best time of `repeats` runs of `copy`, with `clean` untimed after each.
double Best(const std::function<bool()>& copy, const std::function<void()>& clean) {
    double best = 1e30;
    for (int run = 0; run < kRepeats; ++run) {
        const auto start = Clock::now();
        if (!copy()) {
            std::fprintf(stderr, "a copy failed\n");
            std::exit(1);
        }
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
        clean();
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    std::string pattern = (argc > 1 ? fs::path(argv[1]) : fs::current_path()) / "rtl-copy-bench.XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = pattern;
    const fs::path source = work / "source";
    std::printf("making %d small files and one %zu MiB file in %s\n", kFolders * kFilesPerFolder,
                kLargeFileBytes >> 20, work.c_str());
    MakeTree(source);
    Warm(source);
    sync();

    const fs::path byCp = work / "by-cp", byLibrary = work / "by-library";
    auto clean = [&] {
        fs::remove_all(byCp);
        fs::remove_all(byLibrary);
        sync();
    };
    double cpSeconds = 0, librarySeconds = 0;
    // Alternating, so that neither side always meets the state the other left.
    for (int round = 0; round < 2; ++round) {
        const double cp = Best([&] { return RunCp(source, byCp); }, clean);
        const double library = Best(
            [&] {
                return OvvCopyFolderEx(PathOf(source), PathOf(work), Utf8("by-library"), nullptr, nullptr) ==
                       kOvvSuccess;
            },
            clean);
        cpSeconds = round == 0 ? cp : std::min(cpSeconds, cp);
        librarySeconds = round == 0 ? library : std::min(librarySeconds, library);
    }
    std::printf("cp -a            %8.3f s\n", cpSeconds);
    std::printf("OvvCopyFolderEx  %8.3f s\n", librarySeconds);
    std::printf("ratio cp/library %8.3f (target >= 0.8)\n", cpSeconds / librarySeconds);

    const fs::path large = source / "large.raw", copy = work / "large-copy.raw";
    const double forkSeconds = Best(
        [&] {
            std::ofstream(copy).flush();
            return OvvCopyFileEx(PathOf(large), PathOf(copy), nullptr, nullptr) == kOvvSuccess;
        },
        [&] { fs::remove(copy); });
    std::printf("OvvCopyFileEx of %zu MiB %8.3f s (%.0f MiB/s)\n", kLargeFileBytes >> 20, forkSeconds,
                static_cast<double>(kLargeFileBytes >> 20) / forkSeconds);

    fs::remove_all(work);
    return 0;
}
