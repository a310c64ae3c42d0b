// Speed of Borrin's walks over one tree of 200,000 entries (400 folders of 499 small files),
// each beside the tool that does the same in the same run: enumerateSubpathsAtPath beside
// find, logicalSize beside du -sb --apparent-size, XStringPath::remove beside rm -rf. Both sides
// are whole processes timed to their exit (the bench runs itself with --walk, --size or --remove
// TREE for the library's side); the walks are medians of rounds from a warm cache in alternating
// order, and each removal runs on a fresh tree made and synced untimed. Prints both times and each
// ratio as "<what> / <tool>: R", above 1 when the library is faster (the target is 1/1.5 = 0.67 or
// more).
//
//   borrin_walk [work folder]   (default: a new folder in the current one)
#include <Borrin/FoundationExtensions.h>
#include <Borrin/XStringPath.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "BenchFigures.h"
#include "BenchTrees.h"
#include "TempFolder.h"
#include "orvel/processes.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 400;
constexpr int kFilesPerFolder = 499;
constexpr std::size_t kEntries = std::size_t{kFolders} * (kFilesPerFolder + 1);

// The library's side of a row, as a process of its own: the exit status says whether it saw the
// whole tree.
int LibrarySide(const std::string& mode, std::string tree) {
    if (mode == "--walk") {
        std::size_t entries = 0;
        borrin::XFileManager::enumerateSubpathsAtPath(
            &tree,
            [](const std::string&, const std::string&, void* count) {
                ++*static_cast<std::size_t*>(count);
                return true;
            },
            &entries);
        return entries == kEntries ? 0 : 1;
    }
    if (mode == "--size")
        return borrin::XStringPath::logicalSize(tree) == std::uint64_t{kFolders} * kFilesPerFolder ? 0 : 1;
    return borrin::XStringPath::remove(tree) ? 0 : 1;
}

std::vector<std::string> LibraryCommand(const char* mode, const std::string& tree) {
    return {orvel::ownExecutable().string(), mode, tree};
}

void Report(const char* what, const char* tool, const std::optional<std::vector<double>>& medians) {
    if (!medians) {
        std::fprintf(stderr, "borrin_walk: a run of %s or %s failed\n", what, tool);
        std::exit(1);
    }
    std::printf("%-26s %8.3f s   %-28s %8.3f s\n", what, (*medians)[0], tool, (*medians)[1]);
    orvel::test::printRatio(what, tool, (*medians)[0], (*medians)[1], ">= 0.67");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && (std::strcmp(argv[1], "--walk") == 0 || std::strcmp(argv[1], "--size") == 0 ||
                      std::strcmp(argv[1], "--remove") == 0))
        return LibrarySide(argv[1], argv[2]);
    const orvel::test::TempFolder place("borrin-walk-bench",
                                        argc > 1 ? fs::path(argv[1]) : fs::current_path());
    const fs::path& work = place.path();
    const std::string tree = (work / "tree").string();
    std::printf("making %zu entries in %s\n", kEntries, work.c_str());
    orvel::test::makeTree(tree, kFolders, kFilesPerFolder);
    const int turns = orvel::test::kLeastBenchTurns;

    Report("enumerateSubpathsAtPath", "find",
           orvel::test::mediansOfTurns(
               {[&] { return orvel::test::secondsToExit(LibraryCommand("--walk", tree)); },
                [&] {
                    return orvel::test::secondsToExit({"find", tree});
                }},
               turns));
    Report("logicalSize", "du -sb --apparent-size",
           orvel::test::mediansOfTurns(
               {[&] { return orvel::test::secondsToExit(LibraryCommand("--size", tree)); },
                [&] {
                    return orvel::test::secondsToExit({"du", "-sb", "--apparent-size", tree});
                }},
               turns));
    fs::remove_all(tree);

    // Each removal takes a tree of its own, made and synced before the clock starts.
    const std::string doomed = (work / "doomed").string();
    const auto removal = [&](std::vector<std::string> command) {
        orvel::test::makeTree(doomed, kFolders, kFilesPerFolder);
        sync();
        const double seconds = orvel::test::secondsToExit(std::move(command));
        std::error_code ignored;
        return seconds >= 0 && !fs::exists(doomed, ignored) ? seconds : -1;
    };
    Report("remove", "rm -rf",
           orvel::test::mediansOfTurns({[&] { return removal(LibraryCommand("--remove", doomed)); },
                                        [&] {
                                            return removal({"rm", "-rf", doomed});
                                        }},
                                       turns));
    std::printf("medians of %d rounds in alternating order, load average: %.2f\n", turns,
                orvel::test::loadAverage());
    return 0;
}
