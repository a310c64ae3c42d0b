// Speed of the runtime library's copy engine: OvvCopyFolderEx of three trees, each beside cp -a of
// the same tree in the same run: many small files (5,000 x 4 KiB in 50 folders), a few large files
// (3 x 256 MiB) and sparse files (4 x 1 GiB holding 16 MiB of data each; both copies must keep the
// holes, so the allocation of each copy is printed and compared). Both copy from a warm cache as
// whole processes timed to their exit (the bench runs itself with --copy SOURCE TARGET for the
// library's side), in alternating order; each figure is the median of the runs, and the copies are
// removed and synced between runs, untimed. Prints one line per tree, `rtl <tree> / cp -a: R`, R above 1 when
// the library is faster.
//
//   rtl_copy_bench [--short] [work folder]   (default: a new folder in the current one; needs
//                                             ~1.6 GiB, or ~50 MiB with --short)
#include <OvbKestonRTL/COvvFilePath.h>
#include <OvbKestonRTL/COvvStringData.h>
#include <OvbKestonRTL/OvvCopyMove.h>
#include <OvbKestonRTL/OvvResultCodes.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchFigures.h"
#include "TempFolder.h"
#include "orvel/processes.h"

namespace fs = std::filesystem;

namespace {

struct Sizes {
    int smallFiles;
    std::size_t smallBytes;
    int largeFiles;
    std::size_t largeBytes;
    int sparseFiles;
    std::size_t sparseBytes;
    std::size_t sparseDataBytes;  // in 1 MiB pieces spread over the file
    int runs;
};

constexpr Sizes kFull{5000, 4096, 3, std::size_t(256) << 20, 4, std::size_t(1) << 30, std::size_t(16) << 20,
                      7};
constexpr Sizes kShort{200, 4096, 2, std::size_t(8) << 20, 2, std::size_t(64) << 20, std::size_t(2) << 20, 3};
constexpr std::size_t kPiece = std::size_t(1) << 20;
constexpr int kFilesPerFolder = 100;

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

std::vector<char> Pattern(std::size_t size) {
    std::vector<char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 2654435761u >> 24);
    return bytes;
}

void Fail(const char* what) {
    std::fprintf(stderr, "rtl_copy_bench: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

void MakeSmall(const fs::path& root, const Sizes& sizes) {
    const std::string bytes(sizes.smallBytes, 's');
    for (int file = 0; file < sizes.smallFiles; ++file) {
        const fs::path dir = root / ("folder" + std::to_string(file / kFilesPerFolder));
        fs::create_directories(dir);
        std::ofstream(dir / ("file" + std::to_string(file % kFilesPerFolder) + ".jpg"), std::ios::binary)
            << bytes;
    }
}

void MakeLarge(const fs::path& root, const Sizes& sizes) {
    fs::create_directories(root);
    const std::vector<char> block = Pattern(kPiece);
    for (int file = 0; file < sizes.largeFiles; ++file) {
        std::ofstream large(root / ("large" + std::to_string(file) + ".raw"), std::ios::binary);
        for (std::size_t written = 0; written < sizes.largeBytes; written += block.size())
            large.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

// Each file: its size as a hole, with the data in 1 MiB pieces spaced evenly through it.
void MakeSparse(const fs::path& root, const Sizes& sizes) {
    fs::create_directories(root);
    const std::vector<char> block = Pattern(kPiece);
    const std::size_t pieces = sizes.sparseDataBytes / kPiece;
    for (int file = 0; file < sizes.sparseFiles; ++file) {
        const fs::path path = root / ("sparse" + std::to_string(file) + ".raw");
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ftruncate(fd, static_cast<off_t>(sizes.sparseBytes)) != 0) Fail("a sparse file");
        for (std::size_t piece = 0; piece < pieces; ++piece) {
            const off_t at = static_cast<off_t>(piece * (sizes.sparseBytes / pieces));
            if (pwrite(fd, block.data(), block.size(), at) != static_cast<ssize_t>(block.size()))
                Fail("a sparse file");
        }
        close(fd);
    }
}

// Bytes the file system holds for the files under `root`.
std::uintmax_t Allocated(const fs::path& root) {
    std::uintmax_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat status {};
        if (lstat(entry.path().c_str(), &status) == 0 && S_ISREG(status.st_mode))
            bytes += static_cast<std::uintmax_t>(status.st_blocks) * 512;
    }
    return bytes;
}

// Reads every file once so that both copies start from the same warm cache.
void Warm(const fs::path& root) {
    std::vector<char> buffer(kPiece);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
        }
    }
}

std::vector<std::string> LibraryCopyCommand(const fs::path& source, const fs::path& target) {
    return {orvel::ownExecutable().string(), "--copy", source.string(), target.string()};
}

// The library's side, run by the bench as a process of its own: the exit status says whether the
// copy succeeded.
int CopyByLibrary(const fs::path& source, const fs::path& target) {
    return OvvCopyFolderEx(PathOf(source), PathOf(target.parent_path()), Utf8(target.filename()), nullptr,
                           nullptr) == kOvvSuccess
               ? 0
               : 1;
}

// Times both copies of `source` as whole processes, `runs` times each in alternating order, and
// prints their medians, the allocation of each copy and the ratio line.
void Compare(const char* tree, const fs::path& source, const fs::path& work, int runs) {
    Warm(source);
    sync();
    const fs::path byCp = work / "by-cp", byLibrary = work / "by-library";
    std::uintmax_t cpAllocated = 0, libraryAllocated = 0;
    // The copy is timed; measuring, removing and syncing it after are not.
    const auto copy = [&](std::vector<std::string> command, const fs::path& target,
                          std::uintmax_t& allocated) {
        const double seconds = orvel::test::secondsToExit(std::move(command));
        if (seconds >= 0) allocated = Allocated(target);
        fs::remove_all(target);
        sync();
        return seconds;
    };
    const auto medians = orvel::test::mediansOfTurns(
        {[&] {
             return copy({"cp", "-a", source.string(), byCp.string()}, byCp, cpAllocated);
         },
         [&] { return copy(LibraryCopyCommand(source, byLibrary), byLibrary, libraryAllocated); }},
        runs);
    if (!medians) {
        std::fprintf(stderr, "rtl_copy_bench: a copy of the %s failed\n", tree);
        std::exit(1);
    }
    const double cp = (*medians)[0], library = (*medians)[1];
    std::printf(
        "%s (median of %d, load %.2f): cp -a %.3f s, OvvCopyFolderEx %.3f s; allocated: cp -a %.1f MiB, "
        "library %.1f MiB\n",
        tree, runs, orvel::test::loadAverage(), cp, library, static_cast<double>(cpAllocated) / kPiece,
        static_cast<double>(libraryAllocated) / kPiece);
    orvel::test::printRatio(std::string("rtl ") + tree, "cp -a", library, cp);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--copy") == 0) return CopyByLibrary(argv[2], argv[3]);
    Sizes sizes = kFull;
    fs::path parent = fs::current_path();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--short") == 0) {
            sizes = kShort;
        } else if (argv[i][0] != '-' && parent == fs::current_path()) {
            parent = argv[i];
        } else {
            std::fprintf(stderr, "usage: rtl_copy_bench [--short] [work folder]\n");
            return 2;
        }
    }
    const orvel::test::TempFolder place("rtl-copy-bench", parent);
    const fs::path& work = place.path();
    std::printf("in %s: %d x %zu KiB, %d x %zu MiB, %d x %zu MiB sparse with %zu MiB of data each\n",
                work.c_str(), sizes.smallFiles, sizes.smallBytes >> 10, sizes.largeFiles,
                sizes.largeBytes >> 20, sizes.sparseFiles, sizes.sparseBytes >> 20,
                sizes.sparseDataBytes >> 20);
    const struct {
        const char* tree;
        void (*make)(const fs::path&, const Sizes&);
    } trees[] = {{"small files", MakeSmall}, {"large files", MakeLarge}, {"sparse files", MakeSparse}};
    for (const auto& tree : trees) {
        const fs::path source = work / "source";
        tree.make(source, sizes);
        std::printf("load average %.2f\n", orvel::test::loadAverage());
        Compare(tree.tree, source, work, sizes.runs);
        fs::remove_all(source);
    }
    std::printf("(the machine may be shared: figures vary with the load of other processes)\n");
    return 0;
}
