// The help book's opener: its end is heard on the run loop, a failing one (no browser) is reported
// with why, and no opener is left unreaped.
#include "HelpLauncher.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "TempFolder.h"

namespace {

namespace fs = std::filesystem;

struct OpenerCase {
    const char* name;
    // The body of a shell script; the test adds the interpreter line.
    const char* script;  // none: the opener is missing
    // The text expected after the page's name; none when no failure may be reported.
    std::optional<std::string> reason;
};

class HelpLauncherTest : public ::testing::TestWithParam<OpenerCase> {};

TEST_P(HelpLauncherTest, ReportsAFailedOpenerAndReapsEveryOne) {
    const OpenerCase& c = GetParam();
    orvel::test::TempFolder folder{"lumetra-help"};
    const fs::path opener = folder.path() / "opener";
    if (c.script) {
        // The temporary stream closes here, before the script is run; Linux refuses to execute a
        // file that is still open for writing.
        std::ofstream(opener) << "#!/bin/sh\n" << c.script << "\n";
        fs::permissions(opener, fs::perms::owner_all);
    }
    orvel::RunLoop loop;
    std::vector<std::string> failures;
    lumetra::HelpLauncher launcher(loop, opener, [&](const fs::path& page, const std::string& reason) {
        failures.push_back(page.filename().string() + ": " + reason);
    });
    // Both openers are started before the loop runs, so the launcher has to keep track of two at
    // once and report each one.
    const pid_t first = launcher.open(folder.path() / "index.html");
    const pid_t second = launcher.open(folder.path() / "index.html");
    ASSERT_TRUE(loop.runUntil([&] { return launcher.running() == 0; }, std::chrono::seconds(20)));
    if (c.reason) {
        EXPECT_EQ(failures, std::vector<std::string>(2, "index.html: " + *c.reason));
    } else {
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(failures.empty()) << failures.front();
    }
    for (const pid_t pid : {first, second}) {
        // A negative value is no process to look for, and waitpid would take -1 as any child.
        if (pid < 0) continue;
        errno = 0;
        // With WNOHANG, 0 would mean the opener still runs and its own pid that it had ended
        // unreaped. Only -1 with ECHILD shows that it has already been collected.
        EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1) << "opener " << pid << " was left as a zombie";
        EXPECT_EQ(errno, ECHILD);
    }
}

INSTANTIATE_TEST_SUITE_P(Openers, HelpLauncherTest,
                         ::testing::Values(OpenerCase{"Shown", "exit 0", std::nullopt},
                                           // xdg-open's answer when no program took the page.
                                           OpenerCase{"NoBrowser", "exit 3", "exit status 3"},
                                           OpenerCase{"Killed", "kill -9 $$", "ended by signal 9"},
                                           OpenerCase{"Missing", nullptr, "No such file or directory"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
