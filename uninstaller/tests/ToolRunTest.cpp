/*
 * Runs small shell scripts through RunTool and checks what they saw, how their end is reported and
 * what is left running. Each test writes its script into a temporary folder. A script that has
 * something to tell writes it to a file there, which the test reads after the run.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "FileText.h"
#include "TempFolder.h"
#include "ToolRun.h"
#include "WaitFor.h"

namespace sweeptor {
namespace {

using orvel::test::TempFolder;

std::string Tool(const TempFolder& folder, const std::string& name, const std::string& script) {
    const auto path = folder.file(name, "#!/bin/sh\n" + script + "\n");
    // Without the execute permission the script could not be started, which is the case the
    // "plain" file below tests.
    chmod(path.c_str(), 0755);
    return path.string();
}

TEST(ToolRun, RunsFromTheRootFolderWithACleanEnvironment) {
    const TempFolder folder("sweeptor-tool");
    const std::string out = (folder / "out").string();
    // The braces send all three outputs to one file in a fixed order: folder, sorted environment,
    // arguments. The checks on its start and end depend on that order.
    const std::string tool = Tool(folder, "tool", "{ pwd; env | sort; echo \"$@\"; } > " + out + "; exit 3");
    setenv("SWEEPTOR_CALLER_SECRET", "1", 1);
    const ToolOutcome outcome = RunTool(tool, {"a b", "c"});
    unsetenv("SWEEPTOR_CALLER_SECRET");
    EXPECT_TRUE(outcome.ran);
    EXPECT_EQ(outcome.status, 3);
    const std::string text = orvel::test::fileText(out);
    EXPECT_TRUE(text.starts_with("/\n")) << text;
    EXPECT_EQ(text.find("SWEEPTOR_CALLER_SECRET"), std::string::npos) << text;
    EXPECT_NE(text.find("\nPATH=/usr/local/sbin:"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("a b c\n")) << text;
}

TEST(ToolRun, AMissingToolCountsAsSucceededAndABrokenOneAsNotRun) {
    const TempFolder folder("sweeptor-tool");
    const ToolOutcome missing = RunTool((folder / "absent").string(), {});
    EXPECT_TRUE(missing.ran);
    EXPECT_EQ(missing.status, 0);
    const auto notExecutable = folder.file("plain", "#!/bin/sh\nexit 0\n");
    EXPECT_FALSE(RunTool(notExecutable.string(), {}).ran);
}

TEST(ToolRun, AToolStillRunningAtTheLimitIsKilledAndWaitedFor) {
    const TempFolder folder("sweeptor-tool");
    const std::string tool = Tool(folder, "sleeper", "exec sleep 1000");
    // A limit of zero has passed at once, so the tool is killed and reports 128 + 9 = 137, as a
    // shell would.
    const ToolOutcome outcome = RunTool(tool, {}, std::chrono::milliseconds(0));
    EXPECT_TRUE(outcome.ran);
    EXPECT_EQ(outcome.status, 128 + SIGKILL);
    const std::string quick = Tool(folder, "quick", "exit 4");
    EXPECT_EQ(RunTool(quick, {}, std::chrono::milliseconds(60000)).status, 4);
}

// Ended: no process, or one that is only waiting to be reaped.
bool Gone(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The program name stands in parentheses and may itself contain ")", so the last one is taken.
    // In "12 (sleep) Z 1" the state Z after it marks a zombie.
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && line.compare(close, 3, ") Z") == 0;
}

// A hanging tool and what it started end when the run is stopped, whatever the limit.
TEST(ToolRun, AStopEndsTheToolAndWhatItStarted) {
    const TempFolder folder("sweeptor-tool");
    const std::string pid = (folder / "pid").string();
    // The number is written under another name and then renamed, so once the file "pid" exists it
    // is complete.
    const std::string tool = Tool(
        folder, "hanging", "sleep 1000 & echo $! > " + pid + ".new; mv " + pid + ".new " + pid + "; wait");
    orvel::StopFlag stop;
    // RunTool blocks this thread, so the stop must come from another one. It is requested even if
    // the file never appears within 30 s, which keeps the test from waiting out the hour.
    std::thread stopper([&] {
        waitFor([&] { return std::filesystem::exists(pid); }, std::chrono::seconds(30));
        stop.requestStop();
    });
    const ToolOutcome outcome = RunTool(tool, {}, std::chrono::hours(1), &stop);
    stopper.join();
    EXPECT_TRUE(outcome.ran);
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.status, 128 + SIGKILL);
    const std::string text = orvel::test::fileText(pid);
    const std::string grandchild = text.substr(0, text.find('\n'));
    // The sleep is the shell's child, not the test's, so waitpid cannot be used and its state is
    // polled.
    EXPECT_TRUE(waitFor([&] { return Gone(grandchild); }, std::chrono::seconds(30))) << grandchild;
    // Cleared, the next tool runs to its end.
    stop.reset();
    const ToolOutcome next = RunTool(Tool(folder, "quick", "exit 4"), {}, std::nullopt, &stop);
    EXPECT_FALSE(next.ended);
    EXPECT_EQ(next.status, 4);
}

}  // namespace
}  // namespace sweeptor
