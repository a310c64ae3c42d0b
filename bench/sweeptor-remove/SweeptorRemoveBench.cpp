// Speed of Sweeptor's removal run on one module whose one path is a tree of 100,000 files (200
// folders of 500 small files), beside rm -rf --one-file-system on an equal tree, alternating, each
// on a fresh tree, three runs each. Prints the medians, the ratio in the benches' one form
// ("<what> / <peer>: R", R above 1 when Sweeptor is faster; the target is 0.77, rm's time at most
// 1.3 times ours) and the machine's load.
//
//   sweeptor_remove [work folder]   (default: a new folder in the current one)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <orvel/plist.h>

#include "BenchFigures.h"
#include "BenchTrees.h"
#include "TempFolder.h"
#include "UninstallController.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 200;
constexpr int kFilesPerFolder = 500;
constexpr int kRuns = 3;

bool RemoveWithRm(const std::string& tree) {
    const pid_t child = fork();
    if (child == 0) {
        execlp("rm", "rm", "-rf", "--one-file-system", tree.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool RemoveWithSweeptor(const fs::path& work, const std::string& tree) {
    const fs::path module = work / "Bench.ovuninst";
    fs::create_directories(module);
    orvel::writePlistFile(module / "DATA.plist",
                          orvel::Value(orvel::Value::Dictionary{
                              {"ProductName", orvel::Value("Bench")},
                              {"UninstallPaths", orvel::Value(orvel::Value::Array{orvel::Value(tree)})}}));
    sweeptor::UninstallController controller(
        {.receiptsFolder = (work / "receipts").string(), .packageOwner = nullptr});
    controller.productFiles().push_back(*sweeptor::ReadModuleRow(module.string(), true));
    bool removed = false;
    controller.setDelegate({.didUninstallPath = [&removed](const std::string&, bool ok) { removed = ok; }});
    controller.runUninstall();
    controller.waitUntilEnded();
    return removed && !fs::exists(tree);
}

}  // namespace

int main(int argc, char** argv) {
    const orvel::test::TempFolder place("sweeptor-remove-bench",
                                        argc > 1 ? fs::path(argv[1]) : fs::current_path());
    const fs::path& work = place.path();
    const std::string tree = (work / "tree").string();
    std::vector<double> ours, tool;
    for (int run = 0; run < kRuns; ++run) {
        orvel::test::makeTree(tree, kFolders, kFilesPerFolder);
        tool.push_back(orvel::test::secondsOf([&] { return RemoveWithRm(tree); }));
        orvel::test::makeTree(tree, kFolders, kFilesPerFolder);
        ours.push_back(orvel::test::secondsOf([&] { return RemoveWithSweeptor(work, tree); }));
    }
    const double oursMedian = orvel::test::median(ours);
    const double toolMedian = orvel::test::median(tool);
    std::printf("%d files: Sweeptor %.3f s, rm -rf --one-file-system %.3f s, load %.2f\n",
                kFolders * kFilesPerFolder, oursMedian, toolMedian, orvel::test::loadAverage());
    std::printf("remove %d files / rm -rf --one-file-system: %.2f (target >= 0.77)\n",
                kFolders * kFilesPerFolder, toolMedian / oursMedian);
    return 0;
}
