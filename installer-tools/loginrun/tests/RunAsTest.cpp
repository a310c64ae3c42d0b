#include <unistd.h>

#include <gtest/gtest.h>

#include "FileText.h"
#include "TempFolder.h"
#include "ThrowawayAccount.h"
#include "ToolRun.h"
#include "orvel/users.h"

namespace {

using insttools::test::Outcome;
using insttools::test::stagedTool;

const char kMissing[] =
    "<!> unexpected exception: name[NSInvalidArgumentException] reason[start /nonexistent/program: No such "
    "file or directory].\n";

struct Case {
    std::vector<std::string> arguments;
    Outcome outcome;
};

// What the command of each run-as tool does, whoever it runs as.
const std::vector<Case> kCommands = {
    {{"/bin/sh", "-c", "exit 3"}, {"", "", 3}},
    {{"/usr/bin/printf", "%s|", "with space", "", "last"}, {"with space||last|", "", 0}},
    {{"/nonexistent/program", "x"}, {"", kMissing, 127}},
    {{"/bin/sh", "-c", "kill -TERM $$"}, {"", "", 128 + SIGTERM}},
};

TEST(RunAsTools, PrintTheirVersionWithoutArguments) {
    EXPECT_EQ(insttools::test::run({.program = stagedTool("loginrun")}),
              (Outcome{"loginrun (i386) 1.0.1.3000\nThe tool execute command as real user.\n", "", 0}));
    EXPECT_EQ(
        insttools::test::run({.program = stagedTool("rootrun")}),
        (Outcome{"rootrun (i386) 1.0.0.3000\nThe tool execute command with setting real user to effective "
                 "user.\n",
                 "", 0}));
    // What-strings identify each build.
    EXPECT_NE(orvel::test::fileText(stagedTool("loginrun"))
                  .find(std::string("@(#)loginrun (i386) 1.0.1.3000\0", 31)),
              std::string::npos);
    EXPECT_NE(
        orvel::test::fileText(stagedTool("rootrun")).find(std::string("@(#)rootrun (i386) 1.0.0.3000\0", 30)),
        std::string::npos);
}

std::string idLine(const orvel::UserAccount& user, const std::string& extraGroup) {
    const std::string own = std::to_string(user.gid) + "(" + user.name + ")";
    return "uid=" + std::to_string(user.uid) + "(" + user.name + ") gid=" + own + " groups=" + own + "," +
           std::to_string(orvel::groupsOfUser(user).back()) + "(" + extraGroup + ")\n";
}

TEST(LoginRun, RunsTheCommandWhollyAsTheLoginUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "setting a login uid needs root";
    const orvel::test::ThrowawayAccount user("ovlr");
    const auto& account = user.account();
    std::vector<Case> cases = kCommands;
    cases.push_back({{"/usr/bin/id"}, {idLine(account, user.extraGroup()), "", 0}});
    // Neither uid can be taken back to root.
    cases.push_back({{"/bin/sh", "-c", "id -ru; id -rg"},
                     {std::to_string(account.uid) + "\n" + std::to_string(account.gid) + "\n", "", 0}});
    for (const auto& c : cases) {
        EXPECT_EQ(insttools::test::run({.program = stagedTool("loginrun"),
                                        .arguments = c.arguments,
                                        .environment = {"ORVEL_LOG=stderr"},
                                        .loginUid = account.uid}),
                  c.outcome)
            << ::testing::PrintToString(c.arguments);
    }
}

TEST(LoginRun, WithoutALoginUserRunsNothing) {
    if (orvel::parseLoginUid(orvel::test::fileText("/proc/self/loginuid")) || orvel::consoleUser())
        GTEST_SKIP() << "this machine has a login user";
    const orvel::test::TempFolder folder("loginrun");
    EXPECT_EQ(insttools::test::run({.program = stagedTool("loginrun"),
                                    .arguments = {"/usr/bin/touch", (folder / "ran").string()},
                                    .environment = {"ORVEL_LOG=stderr"}}),
              (Outcome{"", "<!> failed to get login user name.\n", 1}));
    EXPECT_FALSE(std::filesystem::exists(folder / "ran"));
}

TEST(RootRun, SetsTheRealUserToTheEffectiveOne) {
    if (::geteuid() != 0) GTEST_SKIP() << "a launcher with another real uid needs root";
    const orvel::test::ThrowawayAccount user("ovrr");
    const std::string ruid = "--ruid=" + std::to_string(user.account().uid);
    std::vector<Case> cases = kCommands;
    cases.push_back({{"/bin/sh", "-c", "id -ru; id -u; id -G"}, {"0\n0\n0\n", "", 0}});
    for (auto c : cases) {
        // setpriv starts rootrun as a set-user tool would: real uid the caller's, effective uid root.
        c.arguments.insert(c.arguments.begin(),
                           {ruid, "--euid=0", "--groups=" + std::to_string(user.account().gid),
                            stagedTool("rootrun").string()});
        EXPECT_EQ(insttools::test::run({.program = "/usr/bin/setpriv",
                                        .arguments = c.arguments,
                                        .environment = {"ORVEL_LOG=stderr"}}),
                  c.outcome)
            << ::testing::PrintToString(c.arguments);
    }
    // Without rootrun the command keeps the caller's real uid.
    EXPECT_EQ(insttools::test::run(
                  {.program = "/usr/bin/setpriv", .arguments = {ruid, "--euid=0", "/usr/bin/id", "-ru"}}),
              (Outcome{std::to_string(user.account().uid) + "\n", "", 0}));
}

}  // namespace
