/*
 * Runs the staged loginrun and rootrun as child processes and compares their captured output,
 * error text and exit status with exact expectations. Both tools share one table of commands: each
 * tool's root-only test copies it, adds commands that print the ids the child ended up with, and
 * runs every entry through the tool. Tests that set a login uid or a differing real uid skip
 * themselves without root, and the test for a missing login user skips where the machine has one.
 * Expected log lines are read from standard error, which is why those runs set ORVEL_LOG=stderr.
 */
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include "TestPlaces.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "FileText.h"
#include "RunProgram.h"
#include "StagedTool.h"
#include "TempFolder.h"
#include "ThrowawayAccount.h"
#include "orvel/unique_fd.h"
#include "orvel/users.h"

namespace {

using Outcome = orvel::test::Captured;
using insttools::test::stagedTool;

// The handlers in both mains print std::exception as the name, so this line is logged below them,
// before the tool returns 127.
const char kMissing[] =
    "<!> unexpected exception: name[NSInvalidArgumentException] reason[start /nonexistent/program: No such "
    "file or directory].\n";

// One command line and what the tool must answer to it.
struct Case {
    // The program comes first, then its own arguments. The tools do no search, so programs are
    // given by absolute path.
    std::vector<std::string> arguments;
    // Standard output, standard error and exit status, in that order. A command ended by a signal
    // reports 128 plus the signal's number, so SIGTERM (15) is expected as 143.
    Outcome outcome;
};

// What the command of each run-as tool does, whoever it runs as.
const std::vector<Case> kCommands = {
    {{"/bin/sh", "-c", "exit 3"}, {"", "", 3}},
    {{"/usr/bin/printf", "%s|", "with space", "", "last"}, {"with space||last|", "", 0}},
    {{"/nonexistent/program", "x"}, {"", kMissing, 127}},
    {{"/bin/sh", "-c", "kill -TERM $$"}, {"", "", 128 + SIGTERM}},
};

// With no arguments the tools print their what-string from its fifth character on, so the "@(#)"
// mark is in the binary but not in the output.
TEST(RunAsTools, PrintTheirVersionWithoutArguments) {
    EXPECT_EQ(orvel::test::runCaptured({.program = stagedTool("loginrun")}),
              (Outcome{"loginrun (i386) 1.0.1.3000\nThe tool execute command as real user.\n", "", 0}));
    EXPECT_EQ(
        orvel::test::runCaptured({.program = stagedTool("rootrun")}),
        (Outcome{"rootrun (i386) 1.0.0.3000\nThe tool execute command with setting real user to effective "
                 "user.\n",
                 "", 0}));
    // What-strings identify each build.
    EXPECT_NE(orvel::test::fileText(stagedTool("loginrun"))
                  .find(std::string("@(#)loginrun (i386) 1.0.1.3000\0", 31)),
              std::string::npos);
    // The explicit length keeps the closing NUL in the searched text (29 characters and the NUL
    // make 30). Without it the string would end before the NUL, and a longer version number would
    // match too.
    EXPECT_NE(
        orvel::test::fileText(stagedTool("rootrun")).find(std::string("@(#)rootrun (i386) 1.0.0.3000\0", 30)),
        std::string::npos);
}

// Builds the line that id prints for the account, such as "uid=1001(ovlr) gid=1001(ovlr)
// groups=1001(ovlr),1002(extra)". It holds only while the primary group has the user's name and
// groupsOfUser lists the extra group last.
std::string idLine(const orvel::UserAccount& user, const std::string& extraGroup) {
    const std::string own = std::to_string(user.gid) + "(" + user.name + ")";
    return "uid=" + std::to_string(user.uid) + "(" + user.name + ") gid=" + own + " groups=" + own + "," +
           std::to_string(orvel::groupsOfUser(user).back()) + "(" + extraGroup + ")\n";
}

// As root, loginrun hands the account to runCommand, so the command must end up with the account's
// uid, gid and groups. The id line would show any group of root's that was left over.
TEST(LoginRun, RunsTheCommandWhollyAsTheLoginUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "setting a login uid needs root";
    const orvel::test::ThrowawayAccount user("ovlr");
    const auto& account = user.account();
    std::vector<Case> cases = kCommands;
    cases.push_back({{"/usr/bin/id"}, {idLine(account, user.extraGroup()), "", 0}});
    // Neither uid can be taken back to root.
    cases.push_back({{"/bin/sh", "-c", "id -ru; id -rg"},
                     {std::to_string(account.uid) + "\n" + std::to_string(account.gid) + "\n", "", 0}});
    // Each command runs with the account's uid as login uid, which is how loginrun learns whom to
    // switch to.
    for (const auto& c : cases) {
        EXPECT_EQ(orvel::test::runCaptured({.program = stagedTool("loginrun"),
                                            .arguments = c.arguments,
                                            .environment = {"ORVEL_LOG=stderr"},
                                            .loginUid = account.uid}),
                  c.outcome)
            << ::testing::PrintToString(c.arguments);
    }
}

// The command gets the user's own environment: the values that name an account and its places are
// the user's, none is root's, and what the installer set otherwise is handed over.
TEST(LoginRun, GivesTheCommandTheUsersOwnEnvironment) {
    if (::geteuid() != 0) GTEST_SKIP() << "setting a login uid needs root";
    const orvel::test::TempFolder folder("loginrun", orvel::test::stageFolder() + "/../tests");
    const auto home = folder.folder("home");
    // The account's home lies in the test's folder, so the expected HOME and XDG_CONFIG_HOME
    // differ from root's.
    const orvel::test::ThrowawayAccount user("ovle", home.string());
    const auto& account = user.account();
    // The user's session: a runtime folder of its own with a bus socket, and its display cookie.
    const auto runtime = folder.folder("run");
    // The run below binds the parent folder over /run/user, so the command sees this one as
    // /run/user/<uid> and the machine's real sessions play no part.
    const auto own = folder.folder("run/" + std::to_string(account.uid));
    ASSERT_EQ(::chown(own.c_str(), account.uid, account.gid), 0);
    const orvel::UniqueFd bus(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The path starts as all zeros, and the copy below relies on that for its terminator.
    sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
    const std::string busPath = (own / "bus").string();
    // Strictly less, so that at least one zero byte stays behind the path.
    ASSERT_LT(busPath.size(), sizeof address.sun_path);
    busPath.copy(address.sun_path, busPath.size());
    // Binding is what creates the socket file. Nothing listens on it, so it stands for a bus by
    // its presence only.
    ASSERT_EQ(::bind(bus.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // The socket file was made by root and is handed to the account, as a session's own bus would
    // be.
    ASSERT_EQ(::lchown(busPath.c_str(), account.uid, account.gid), 0);
    const auto cookie = folder.file("usercookie");
    ASSERT_EQ(::chown(cookie.c_str(), account.uid, account.gid), 0);

    // The runtime folder as the command sees it through the bind, not where it lies on disk.
    const std::string seen = "/run/user/" + std::to_string(account.uid);
    // Root's display cookie must be dropped, while a cookie file owned by the user must be passed
    // on unchanged.
    const struct {
        std::string xauthority;
        bool kept;
    } cases[] = {{"/root/.Xauthority", false}, {cookie.string(), true}};
    for (const auto& c : cases) {
        // Apart from LANG, ORVEL_LOG and the cookie case, the values handed in are root's, so one
        // that is passed through unchanged shows up in the checks below.
        const auto outcome = orvel::test::runCaptured(
            {.program = stagedTool("loginrun"),
             .arguments = {"/usr/bin/env"},
             .environment = {"HOME=/root", "USER=root", "LOGNAME=root", "SHELL=/bin/bash",
                             "MAIL=/var/mail/root", "XDG_RUNTIME_DIR=/run/user/0",
                             "XDG_CONFIG_HOME=/root/.config", "XDG_STATE_HOME=/root/.local/state",
                             "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/0/bus",
                             "XAUTHORITY=" + c.xauthority, "LANG=de_DE.UTF-8", "ORVEL_LOG=stderr"},
             .binds = {{runtime, "/run/user"}},
             .loginUid = account.uid});
        // Stops here on failure, since the output of a failed run would only add misleading
        // mismatches.
        ASSERT_EQ(outcome.status, 0) << outcome;
        std::vector<std::string> lines;
        // Cuts the output at each newline: "A=1\nB=2\n" gives "A=1" and "B=2". Text after the last
        // newline would be left out, but env ends every entry with one.
        for (size_t at = 0, end; (end = outcome.out.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(outcome.out.substr(at, end - at));
        for (const std::string& expected :
             {"HOME=" + home.string(), "USER=" + account.name, "LOGNAME=" + account.name,
              std::string("SHELL=/usr/sbin/nologin"), "XDG_CONFIG_HOME=" + (home / ".config").string(),
              "XDG_RUNTIME_DIR=" + seen, "DBUS_SESSION_BUS_ADDRESS=unix:path=" + seen + "/bus",
              std::string("LANG=de_DE.UTF-8")}) {
            // That value, and no other of its name.
            const std::string name = expected.substr(0, expected.find('=') + 1);
            // The name keeps its equals sign and must start the line, so "HOME=" does not count
            // XDG_CONFIG_HOME. A count of two would mean that root's value was left beside the
            // user's.
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [&](const std::string& line) { return line.starts_with(name); }),
                      1)
                << name << "\n"
                << outcome.out;
            EXPECT_EQ(std::count(lines.begin(), lines.end(), expected), 1) << expected << "\n" << outcome.out;
        }
        // These must be absent altogether, unlike XDG_CONFIG_HOME, which is expected with a path
        // in the user's home.
        for (const std::string dropped : {"MAIL=", "XDG_STATE_HOME="})
            EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.starts_with(dropped);
            })) << outcome.out;
        // The value is searched for in full: once when it is kept, not at all when it is dropped.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "XAUTHORITY=" + c.xauthority), c.kept ? 1 : 0)
            << outcome.out;
    }
}

TEST(LoginRun, WithoutALoginUserRunsNothing) {
    // Either a login uid or a console user would give the tool someone to run as, so both must be
    // missing for the refusal to be seen.
    if (orvel::parseLoginUid(orvel::test::fileText("/proc/self/loginuid")) || orvel::consoleUser())
        GTEST_SKIP() << "this machine has a login user";
    const orvel::test::TempFolder folder("loginrun");
    EXPECT_EQ(orvel::test::runCaptured({.program = stagedTool("loginrun"),
                                        .arguments = {"/usr/bin/touch", (folder / "ran").string()},
                                        .environment = {"ORVEL_LOG=stderr"}}),
              (Outcome{"", "<!> failed to get login user name.\n", 1}));
    // The command would have created this file, so its absence shows that it was refused before it
    // started, not just that the status was 1.
    EXPECT_FALSE(std::filesystem::exists(folder / "ran"));
}

// Starts rootrun with a real uid that differs from its effective one and checks that the command
// sees root in both.
TEST(RootRun, SetsTheRealUserToTheEffectiveOne) {
    if (::geteuid() != 0) GTEST_SKIP() << "a launcher with another real uid needs root";
    const orvel::test::ThrowawayAccount user("ovrr");
    const std::string ruid = "--ruid=" + std::to_string(user.account().uid);
    std::vector<Case> cases = kCommands;
    // Prints the real uid, the effective uid and the groups. A lone 0 in the last line shows that
    // the caller's group, passed through --groups, is gone.
    cases.push_back({{"/bin/sh", "-c", "id -ru; id -u; id -G"}, {"0\n0\n0\n", "", 0}});
    // Taken by copy, because the setpriv options and the path of rootrun are put in front of the
    // command's own arguments.
    for (auto c : cases) {
        // setpriv starts rootrun as a set-user tool would: real uid the caller's, effective uid root.
        c.arguments.insert(c.arguments.begin(),
                           {ruid, "--euid=0", "--groups=" + std::to_string(user.account().gid),
                            stagedTool("rootrun").string()});
        EXPECT_EQ(orvel::test::runCaptured({.program = "/usr/bin/setpriv",
                                            .arguments = c.arguments,
                                            .environment = {"ORVEL_LOG=stderr"}}),
                  c.outcome)
            << ::testing::PrintToString(c.arguments);
    }
    // Without rootrun the command keeps the caller's real uid.
    EXPECT_EQ(orvel::test::runCaptured(
                  {.program = "/usr/bin/setpriv", .arguments = {ruid, "--euid=0", "/usr/bin/id", "-ru"}}),
              (Outcome{std::to_string(user.account().uid) + "\n", "", 0}));
}

}  // namespace
