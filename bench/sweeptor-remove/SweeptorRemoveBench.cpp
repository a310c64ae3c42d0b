// Speed of Sweeptor's removal run on one module whose one path is a tree of 100,000 files (200
// folders of 500 small files), beside rm -rf --one-file-system on an equal tree: both whole
// processes timed to their exit (the bench runs itself with --remove WORK TREE for Sweeptor's
// side), each on a fresh tree made and synced before the clock starts, in rounds that alternate
// which goes first. Prints the medians, the ratio in the benches' one form ("<what> / <peer>: R",
// R above 1 when Sweeptor is faster; the target is 0.77, rm's time at most 1.3 times ours) and the
// machine's load.
//
//   sweeptor_remove [work folder]   (default: a new folder in the current one)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <orvel/plist.h>

#include "BenchFigures.h"
#include "BenchTrees.h"
#include "TempFolder.h"
#include "UninstallController.h"
#include "orvel/processes.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 200;
constexpr int kFilesPerFolder = 500;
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
    if (argc == 4 && std::strcmp(argv[1], "--remove") == 0)
        return RemoveWithSweeptor(argv[2], argv[3]) ? 0 : 1;
    const orvel::test::TempFolder place("sweeptor-remove-bench",
                                        argc > 1 ? fs::path(argv[1]) : fs::current_path());
    const fs::path& work = place.path();
    const std::string tree = (work / "tree").string();
    const auto removal = [&](std::vector<std::string> command) {
        orvel::test::makeTree(tree, kFolders, kFilesPerFolder);
        sync();
        const double seconds = orvel::test::secondsToExit(std::move(command));
        std::error_code ignored;
        return seconds >= 0 && !fs::exists(tree, ignored) ? seconds : -1;
    };
    const int turns = orvel::test::kLeastBenchTurns;
    const auto medians = orvel::test::mediansOfTurns(
        {[&] {
             return removal({orvel::ownExecutable().string(), "--remove", work.string(), tree});
         },
         [&] {
             return removal({"rm", "-rf", "--one-file-system", tree});
         }},
        turns);
    if (!medians) {
        std::fprintf(stderr, "sweeptor_remove: a removal failed\n");
        return 1;
    }
    std::printf(
        "%d files: Sweeptor %.3f s, rm -rf --one-file-system %.3f s (medians of %d rounds, load %.2f)\n",
        kFolders * kFilesPerFolder, (*medians)[0], (*medians)[1], turns, orvel::test::loadAverage());
    orvel::test::printRatio("remove " + std::to_string(kFolders * kFilesPerFolder) + " files",
                            "rm -rf --one-file-system", (*medians)[0], (*medians)[1], ">= 0.77");
    return 0;
}
