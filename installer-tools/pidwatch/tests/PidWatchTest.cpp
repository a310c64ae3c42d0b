/*
 * Runs the staged pidwatch and compares its output and exit status with tables of command lines.
 * Bad command lines and usage requests need no running application. The other tests use a fixture
 * that starts two copies of sleep, one inside an application bundle and one bare, and waits until
 * both are visible in /proc before pidwatch looks for them by identifier or path.
 */
#include <unistd.h>
#include "TestPlaces.h"

#include <gtest/gtest.h>

#include "FileText.h"
#include "RunProgram.h"
#include "StagedTool.h"
#include "TempFolder.h"
#include "WaitFor.h"
#include "orvel/plist.h"

namespace {

using Outcome = orvel::test::Captured;

// The usage kept as one literal text, apart from the tool's own copy, so that a change to either
// makes the test fail.
std::string usage(const std::string& name) {
    std::string text =
        "\n{name} version 1.0.0.3000\nプロセスに関するコマンドライン\n\n書式:\n    <対象プロセスの指定>\n    "
        "-procID <identifier>: bundle identifierで指定。\n    -procPath <bundle path>: "
        "バンドルへのパスで指定。\n    \n    <情報の取得>\n    -isRunning: "
        "対象プロセスが起動しているか。0/非0を返す。\n\n使用例:\n    {name} -procID 'com.apple.installer' "
        "-isRunning\n";
    // Replaces the placeholder (6 characters) until none is left. A name that itself held the
    // placeholder would keep this loop going for ever.
    for (size_t at; (at = text.find("{name}")) != std::string::npos;) text.replace(at, 6, name);
    return text;
}

struct Case {
    // The arguments after the program's name.
    std::vector<std::string> arguments;
    // Standard output, standard error and exit status. pidwatch writes its messages to standard
    // error, so the first is empty in these tables.
    Outcome outcome;
};

// Runs every case even after a mismatch and prints the arguments of each failing one. The working
// folder matters only to cases with relative paths.
void check(const std::vector<Case>& cases, const std::filesystem::path& workingFolder = {}) {
    for (const auto& c : cases) {
        EXPECT_EQ(orvel::test::runCaptured({.program = insttools::test::stagedTool("pidwatch"),
                                            .arguments = c.arguments,
                                            .workingFolder = workingFolder}),
                  c.outcome)
            << ::testing::PrintToString(c.arguments);
    }
}

TEST(PidWatchTool, AnswersBadCommandLinesWithTheUsage) {
    const std::string u = usage("pidwatch");
    // The position of an option decides: -h before -isRunning prints the usage and gives 0, while
    // -h after it is not reached and the search gives 1. A lone -procID, with or without a value,
    // gives 0 because nothing is tested.
    check({
        {{}, {"", u, 22}},
        {{"-h"}, {"", u, 0}},
        {{"-?"}, {"", u, 0}},
        {{"-procID", "x", "-h", "-isRunning"}, {"", u, 0}},
        {{"com.orvel.x"}, {"", "不明な引数です：com.orvel.x\n", 22}},
        {{"-isRunning"}, {"", "isRunning: 対象プロセスが指定されていません。\n", 22}},
        {{"-isRunning", "-procID", "x"}, {"", "isRunning: 対象プロセスが指定されていません。\n", 22}},
        {{"-procID", "x"}, {"", "", 0}},
        {{"-procID"}, {"", "", 0}},
        {{"-procID", "x", "-isRunning", "-h"}, {"", "", 1}},
    });
}

// An application bundle whose executable is a copied sleep, running while the test runs.
class RunningBundle : public ::testing::Test {
protected:
    // Both programs must be running before a test body starts, or a search could miss them for
    // reasons that have nothing to do with pidwatch.
    RunningBundle() : folder_("pidwatch", orvel::test::stageFolder() + "/../tests") {
        // The process id keeps sleepers of another test run from answering to this identifier.
        identifier_ = "com.orvel.test.Sleeper" + std::to_string(::getpid());
        const auto macos = folder_.folder("Apps/Sleeper.app/Contents/MacOS");
        std::filesystem::copy_file("/bin/sleep", macos / "Sleeper");
        // The same program outside any bundle, to test how a plain executable is named.
        std::filesystem::copy_file("/bin/sleep", folder_ / "Apps/bare-sleep");
        EXPECT_TRUE(orvel::writePlistFile(
            folder_ / "Apps/Sleeper.app/Contents/Info.plist",
            orvel::Value(orvel::Value::Dictionary{{"CFBundleIdentifier", orvel::Value(identifier_)},
                                                  {"CFBundleExecutable", orvel::Value("Sleeper")}})));
        for (const auto& program : {macos / "Sleeper", folder_ / "Apps/bare-sleep"}) {
            // Sleeps for 600 seconds, far longer than the checks take.
            const pid_t pid = orvel::test::startProgram({program.string(), "600"});
            EXPECT_GT(pid, 0);
            // Running once /proc names the copy as its program.
            EXPECT_TRUE(waitFor([&] {
                // A link that cannot be read gives an empty path instead of an exception, so the
                // wait just tries again. Until the child has replaced itself with the copy, the
                // link names another program.
                std::error_code ignored;
                return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ignored) ==
                       program;
            }));
        }
    }
    orvel::test::TempFolder folder_;
    std::string identifier_;
};

TEST_F(RunningBundle, IsFoundByIdentifierInAnyCapitals) {
    std::string upper = identifier_;
    // The cast is needed because toupper is undefined for negative values, which a plain char may
    // hold.
    for (auto& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    // A longer identifier and a mere prefix must both fail, so the match covers the whole text. Of
    // several values the last one counts, whichever option it belongs to.
    check({
        {{"-procID", identifier_, "-isRunning"}, {"", "", 0}},
        {{"-procID", upper, "-isRunning"}, {"", "", 0}},
        {{"-procID", identifier_ + ".other", "-isRunning"}, {"", "", 1}},
        {{"-procID", "com.orvel.test", "-isRunning"}, {"", "", 1}},
        {{"-procID", "elsewhere", identifier_, "-isRunning"}, {"", "", 0}},
        {{"-procID", identifier_, "elsewhere", "-isRunning"}, {"", "", 1}},
        {{"-procPath", "/nowhere", "-procID", identifier_, "-isRunning"}, {"", "", 0}},
    });
}

TEST_F(RunningBundle, IsFoundByItsBundlePath) {
    const auto apps = folder_ / "Apps";
    // The bundled program is known by its bundle folder, so the path of the executable inside it
    // does not match. The bare copy has no bundle and is found by its own path. Wrong capitals
    // fail here, unlike with identifiers.
    check({
        {{"-procPath", (apps / "Sleeper.app").string(), "-isRunning"}, {"", "", 0}},
        {{"-procPath", (apps / "Sleeper.app/").string(), "-isRunning"}, {"", "", 0}},
        {{"-procPath", (apps / "Sleeper.app/Contents/MacOS/Sleeper").string(), "-isRunning"}, {"", "", 1}},
        {{"-procPath", (apps / "bare-sleep").string(), "-isRunning"}, {"", "", 0}},
        {{"-procPath", (apps / "sleeper.app").string(), "-isRunning"}, {"", "", 1}},
    });
    // Relative paths count from the current folder.
    check(
        {
            {{"-procPath", "Sleeper.app", "-isRunning"}, {"", "", 0}},
            {{"-procPath", "./Sleeper.app/", "-isRunning"}, {"", "", 0}},
            {{"-procPath", "../Apps//Sleeper.app/Contents/..", "-isRunning"}, {"", "", 0}},
            {{"-procPath", "Contents", "-isRunning"}, {"", "", 1}},
        },
        apps);
}

}  // namespace
