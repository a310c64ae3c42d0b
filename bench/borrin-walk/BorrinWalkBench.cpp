// Speed of Borrin's walks over one tree of 200,000 entries (400 folders of 499 small files),
// each beside the tool that does the same in the same run: enumerateSubpathsAtPath beside
// find, logicalSize beside du -sb --apparent-size, XStringPath::remove beside rm -rf. The walks
// are the best of three runs from a warm cache, alternating with the tool; each removal runs on a
// fresh copy of the tree. Prints both times and each ratio as "<what> / <tool>: R", the tool's
// time over the library's, above 1 when the library is faster (the target is 1/1.5 = 0.67 or more).
//
//   borrin_walk [work folder]   (default: a new folder in the current one)
#include <Borrin/FoundationExtensions.h>
#include <Borrin/XStringPath.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BenchFigures.h"
#include "BenchTrees.h"
#include "TempFolder.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 400;
constexpr int kFilesPerFolder = 499;
constexpr int kRepeats = 3;

// Runs the tool with its output on /dev/null; true when it ends with status 0.
bool RunTool(std::vector<std::string> arguments) {
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The best of kRepeats runs of each, alternating.
std::pair<double, double> BestOf(const std::function<bool()>& library, const std::function<bool()>& tool) {
    double bestLibrary = 1e30, bestTool = 1e30;
    for (int run = 0; run < kRepeats; ++run) {
        bestTool = std::min(bestTool, orvel::test::secondsOf(tool));
        bestLibrary = std::min(bestLibrary, orvel::test::secondsOf(library));
    }
    return {bestLibrary, bestTool};
}

void Report(const char* what, const char* tool, std::pair<double, double> times) {
    std::printf("%-26s %8.3f s   %-28s %8.3f s\n", what, times.first, tool, times.second);
    std::printf("%s / %s: %.2f (target >= 0.67)\n", what, tool, times.second / times.first);
}

}  // namespace

int main(int argc, char** argv) {
    const orvel::test::TempFolder place("borrin-walk-bench",
                                        argc > 1 ? fs::path(argv[1]) : fs::current_path());
    const fs::path& work = place.path();
    const std::string tree = (work / "tree").string();
    std::printf("making %d entries in %s\n", kFolders * (kFilesPerFolder + 1), work.c_str());
    orvel::test::makeTree(tree, kFolders, kFilesPerFolder);

    std::size_t entries = 0;
    const auto walk = BestOf(
        [&] {
            entries = 0;
            borrin::XFileManager::enumerateSubpathsAtPath(
                &tree,
                [](const std::string&, const std::string&, void* count) {
                    ++*static_cast<std::size_t*>(count);
                    return true;
                },
                &entries);
            return entries == std::size_t{kFolders} * (kFilesPerFolder + 1);
        },
        [&] {
            return RunTool({"find", tree});
        });
    Report("enumerateSubpathsAtPath", "find", walk);

    const auto size = BestOf(
        [&] { return borrin::XStringPath::logicalSize(tree) == std::uint64_t{kFolders} * kFilesPerFolder; },
        [&] {
            return RunTool({"du", "-sb", "--apparent-size", tree});
        });
    Report("logicalSize", "du -sb --apparent-size", size);

    const std::string second = (work / "tree-2").string();
    orvel::test::makeTree(second, kFolders, kFilesPerFolder);
    sync();
    const double byTool = orvel::test::secondsOf([&] { return RunTool({"rm", "-rf", second}); });
    const double byLibrary = orvel::test::secondsOf([&] { return borrin::XStringPath::remove(tree); });
    Report("remove", "rm -rf", {byLibrary, byTool});
    std::printf("load average: %.2f\n", orvel::test::loadAverage());
    return 0;
}
