/*
 * Drives a termination walk over module rows, first through in-memory fakes and then through the
 * real process search. In the first group, Walk installs its callbacks, starts the controller and
 * ticks it by hand, so that time is a tick count and no test sleeps. The fakes record each quit
 * and stop in order, and the tests compare that record with the reported times and the final abort
 * state. The second group starts copies of a real program and checks which process is matched,
 * held and signalled. The last test checks the text put to the user at a terminal.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "ModuleFixture.h"
#include "NoInterfaceRun.h"
#include "RunProgram.h"
#include "SystemProcesses.h"
#include "TempFolder.h"
#include "TerminateController.h"
#include "ThrowawayAccount.h"
#include "WaitFor.h"

namespace sweeptor {
namespace {

using orvel::Value;

// The path is only text made from the name. The fakes ignore the row they are handed, so nothing
// has to exist there.
ModuleRow Row(const std::string& name, bool enabled, Value::Array terminate) {
    return ModuleRow{{{"ProductName", Value(name)}, {"TerminateProcesses", Value(std::move(terminate))}},
                     "/modules/" + name,
                     enabled};
}

Value App(const char* identifier) { return Value(Value::Dictionary{{"AppIdentifier", Value(identifier)}}); }

// A system of fakes: which applications run, and a record of every call.
struct FakeSystem {
    // An application counts as running for as long as its identifier stays in this list; a test
    // ends one by removing it.
    std::vector<std::string> running;  // identifiers, also used as paths
    // Identifiers that accept a quit but stay in the running list.
    std::vector<std::string> stubborn;
    std::vector<std::string> calls;
    ProcessOperations operations() {
        // The lambdas capture this object by address, so it has to stay in place and outlive the
        // controller that uses them. The tests declare it first for that reason.
        return {[this](const Value& entry, const ModuleRow&) -> std::optional<FoundApplication> {
                    // The result is dereferenced unchecked, so an entry must be a dictionary with
                    // a text AppIdentifier by the time it gets here. The row holding "not a
                    // dictionary" relies on the controller dropping that entry earlier.
                    const std::string id = *entry.find("AppIdentifier")->asString();
                    if (std::find(running.begin(), running.end(), id) == running.end()) return std::nullopt;
                    // No process is held here, so such a result must not be passed to HeldPid,
                    // which dereferences it.
                    return FoundApplication{id, nullptr};
                },
                [this](const std::string& path) {
                    return std::find(running.begin(), running.end(), path) != running.end();
                },
                [this](const FoundApplication& application) {
                    const std::string& path = application.path;
                    calls.push_back("quit " + path);
                    // The call is recorded before this test, so a stubborn application still shows
                    // as asked. The answer is true either way: it tells that the request went out,
                    // not that the application ended.
                    if (std::find(stubborn.begin(), stubborn.end(), path) == stubborn.end())
                        std::erase(running, path);
                    return true;
                },
                [this](const Daemon& daemon) {
                    // Empty fields keep their bars, so a daemon with only the identifier x.service
                    // is recorded as "stop |x.service|".
                    calls.push_back("stop " + daemon.systemStarterName + "|" + daemon.launchctlIdentifier +
                                    "|" + daemon.launchctlPlist);
                }};
    }
};

struct Outcome {
    int ticks = 0;
    // Empty until the controller announces the end of the walk. Comparing it with false therefore
    // also fails when the walk never ended.
    std::optional<bool> aborted;
    std::vector<double> reportedAt;  // seconds since the start
};

// Runs a whole walk in simulated time and stops after maxTicks if the controller never finishes.
// The callbacks refer to the local outcome, so the controller must not be ticked again after the
// return.
Outcome Walk(TerminateController& controller,
             const std::function<void(TerminateController&, Outcome&)>& onFailed, int maxTicks = 100) {
    Outcome outcome;
    controller.setDelegate(
        {nullptr,
         [&](const std::string&, const ModuleRow&) {
             // The tick count is raised before tick() runs, so a report made during tick 7 is
             // stamped 7 × 0.5 s = 3.5 s.
             outcome.reportedAt.push_back(
                 std::chrono::duration<double>(outcome.ticks * kTerminateCheckInterval).count());
             onFailed(controller, outcome);
         },
         [&](bool aborted) { outcome.aborted = aborted; }});
    controller.startTerminate();
    while (controller.terminating() && outcome.ticks < maxTicks) {
        ++outcome.ticks;
        controller.tick();
    }
    return outcome;
}

// Only the enabled rows A and C cost ticks: two rows with nothing to quit take three ticks in all.
// Neither the disabled row's application nor the entry that is no dictionary may cause a call.
TEST(TerminateController, TwoIdleModulesEndAfterThreeTicks) {
    FakeSystem system;
    const std::vector<ModuleRow> rows = {Row("A", true, {}), Row("B", false, {App("b")}),
                                         Row("C", true, {App("c"), Value("not a dictionary")})};
    TerminateController controller(rows, system.operations());
    const Outcome outcome = Walk(controller, [](TerminateController&, Outcome&) {});
    EXPECT_EQ(outcome.ticks, 3);
    EXPECT_EQ(outcome.aborted, false);
    EXPECT_TRUE(system.calls.empty());
}

// "both" is running and has an application identifier, yet its daemon key decides: it is stopped
// as a daemon and stays in the running list. "gone" is not running, so no quit is recorded for it.
TEST(TerminateController, StopsDaemonsQuitsApplicationsInOrderAndADaemonEntryIsNoApplication) {
    FakeSystem system{{"app1", "both"}, {}, {}};
    Value both(Value::Dictionary{{"AppIdentifier", Value("both")},
                                 {"DaemonLaunchctlIdentifier", Value("x.service")}});
    Value daemon(Value::Dictionary{{"DaemonLaunchctlIdentifier", Value("nimbrel.service")},
                                   {"DaemonLaunchctlPlist", Value("/lib/systemd/system/nimbrel.service")}});
    const std::vector<ModuleRow> rows = {Row("A", true, {daemon, App("app1"), both, App("gone")})};
    TerminateController controller(rows, system.operations());
    const Outcome outcome = Walk(controller, [](TerminateController&, Outcome&) {});
    const std::vector<std::string> calls = {"stop |nimbrel.service|/lib/systemd/system/nimbrel.service",
                                            "quit app1", "stop |x.service|"};
    EXPECT_EQ(system.calls, calls);
    EXPECT_EQ(outcome.aborted, false);
    EXPECT_EQ(system.running, std::vector<std::string>{"both"});
}

TEST(TerminateController, AStubbornApplicationIsReportedPastTheWaitUntilTheUserAborts) {
    FakeSystem system{{"stubborn"}, {"stubborn"}, {}};
    const std::vector<ModuleRow> rows = {Row("A", true, {App("stubborn")}), Row("B", true, {App("later")})};
    // A wait of 2 s with checks every 0.5 s: at exactly 2 s the application is not yet reported,
    // only at the next check, 2.5 s after the quit.
    TerminateController controller(rows, system.operations(), std::chrono::seconds(2));
    // The first answer keeps waiting, the second aborts.
    const Outcome outcome = Walk(controller, [](TerminateController& walk, Outcome& seen) {
        if (seen.reportedAt.size() == 2) walk.abortTerminate();
    });
    // Tick 1 selects A, tick 2 (at 1 s) sends the quit; the application is reported 2.5 s later.
    const double quitAt = 1.0;
    // These are ticks 7 and 8, at 3.5 s and 4.0 s. Both values are exact in binary, so comparing
    // doubles for equality works here.
    EXPECT_EQ(outcome.reportedAt, (std::vector<double>{quitAt + 2.5, quitAt + 3.0}));
    EXPECT_EQ(outcome.aborted, true);
    // One quit only: waiting on after the first report does not send it again.
    EXPECT_EQ(system.calls, std::vector<std::string>{"quit stubborn"});
}

// The failure callback empties the running list, as if the application had quit late. The walk
// then ends by itself, with one report and no abort.
TEST(TerminateController, WaitingOnLetsTheWalkGoOnOnceTheApplicationQuits) {
    FakeSystem system{{"slow"}, {"slow"}, {}};
    const std::vector<ModuleRow> rows = {Row("A", true, {App("slow")})};
    TerminateController controller(rows, system.operations(), std::chrono::seconds(2));
    const Outcome outcome =
        Walk(controller, [&system](TerminateController&, Outcome&) { system.running.clear(); });
    EXPECT_EQ(outcome.reportedAt.size(), 1u);
    EXPECT_EQ(outcome.aborted, false);
}

// Either key is enough for a match: the entry with the wrong creator "xxxx" still matches through
// its identifier. An identifier that is a number, or a dictionary with neither key, matches
// nothing.
TEST(SystemProcesses, MatchesTheCreatorExactlyAndTheIdentifierIgnoringCase) {
    const orvel::test::TempFolder folder("sweeptor-apps");
    folder.file("Storage.app/Contents/Info.plist",
                "<plist><dict><key>CFBundleIdentifier</key><string>com.orvel.OvPtpipStorage</string>"
                "<key>CFBundleSignature</key><string>OvPs</string></dict></plist>");
    const std::string app = (folder / "Storage.app").string();
    struct Case {
        Value entry;
        bool matches;
    };
    const Case cases[] = {
        {Value(Value::Dictionary{{"AppCreator", Value("OvPs")}}), true},
        {Value(Value::Dictionary{{"AppCreator", Value("ovps")}}), false},
        {Value(Value::Dictionary{{"AppIdentifier", Value("COM.orvel.ovptpipstorage")}}), true},
        {Value(Value::Dictionary{{"AppIdentifier", Value("com.orvel.Other")}}), false},
        {Value(Value::Dictionary{{"AppCreator", Value("xxxx")},
                                 {"AppIdentifier", Value("com.orvel.OvPtpipStorage")}}),
         true},
        {Value(Value::Dictionary{{"AppIdentifier", Value(7)}}), false},
        {Value(Value::Dictionary{}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ApplicationMatches(c.entry, app), c.matches) << c.entry.description();
}

// The process a held application stands for (its pidfd's "Pid:" line).
pid_t HeldPid(const FoundApplication& application) {
    // The kernel describes a pidfd in fdinfo, including the process it refers to. Reading it there
    // shows which process is held without relying on a number stored elsewhere.
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(application.process->get()));
    std::string line;
    while (std::getline(info, line)) {
        if (line.rfind("Pid:", 0) == 0) return static_cast<pid_t>(std::stol(line.substr(4)));
    }
    // No started child has the number 0, so a missing line fails the caller's comparison instead
    // of matching by chance.
    return 0;
}

// Two copies of one application run; the walk quits the very one its search found, and a found one
// that has ended since is never signalled through its old number.
TEST(SystemProcesses, QuitReachesTheProcessTheSearchHeld) {
    const orvel::test::TempFolder folder("sweeptor-held");
    folder.file(
        "Held.app/Contents/Info.plist",
        "<plist><dict><key>CFBundleIdentifier</key><string>com.orvel.test.Held</string></dict></plist>");
    const auto executable = folder / "Held.app/Contents/MacOS/Held";
    std::filesystem::create_directories(executable.parent_path());
    // The copy keeps the execute permission, and the process started from it has an executable
    // path inside the bundle, which ties it to the Info.plist above.
    std::filesystem::copy_file("/bin/sleep", executable);
    const pid_t first = orvel::test::startProgram({executable.string(), "600"});
    const pid_t second = orvel::test::startProgram({executable.string(), "600"});
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    const ProcessOperations system = SystemProcessOperations("/nonexistent/stopd4", folder.path());
    // Written in lower case although the bundle says "Held", so the search has to ignore case here
    // too.
    const Value entry(Value::Dictionary{{"AppIdentifier", Value("com.orvel.test.held")}});
    const ModuleRow row = Row("Held", true, {});
    std::optional<FoundApplication> found;
    // A program just started may not be visible to the search yet, so it is repeated until it
    // finds one.
    ASSERT_TRUE(waitFor([&] { return (found = system.findApplication(entry, row)).has_value(); }));
    const pid_t held = HeldPid(*found);
    ASSERT_TRUE(held == first || held == second) << held;
    // The search may return either copy, so the roles are assigned from what it actually held.
    const pid_t other = held == first ? second : first;

    // Ended and reaped before the quit: answered as gone, and nothing else is signalled.
    kill(held, SIGKILL);
    int status = 0;
    // Reaping frees the process number for reuse, while the held pidfd still refers to the ended
    // process. The quit below must cope with exactly that state.
    ASSERT_EQ(waitpid(held, &status, 0), held);
    EXPECT_TRUE(QuitHeldApplication(*found));
    // With WNOHANG, 0 means the child exists and has not changed state, so it is still running.
    EXPECT_EQ(waitpid(other, &status, WNOHANG), 0) << "the other copy was signalled";

    ASSERT_TRUE(waitFor([&] { return (found = system.findApplication(entry, row)).has_value(); }));
    EXPECT_EQ(HeldPid(*found), other);
    EXPECT_TRUE(QuitHeldApplication(*found));
    ASSERT_EQ(waitpid(other, &status, 0), other);
    // The process must have died of SIGTERM, which a program can handle, and not of SIGKILL.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

// Only the product's own processes count: run by root or the console user, from a root-owned
// executable in the product's places; a look-alike elsewhere or of another user does not.
TEST(SystemProcesses, OnlyTheProductsOwnProcessesCount) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run programs as another user";
    const orvel::test::TempFolder folder("sweeptor-lookalike");
    // The throwaway user has to be able to pass through this folder to run the copies in it; the
    // same goes for each parent folder below.
    chmod(folder.path().c_str(), 0755);
    const orvel::test::ThrowawayAccount user("ovpp");
    const std::string uid = std::to_string(user.account().uid), gid = std::to_string(user.account().gid);
    // Copies belong to root because the test runs as root, unless usersOwn hands the file to the
    // throwaway user.
    const auto copy = [&](const std::string& relative, bool usersOwn) {
        const auto path = folder / relative;
        std::filesystem::create_directories(path.parent_path());
        chmod(path.parent_path().c_str(), 0755);
        std::filesystem::copy_file("/bin/sleep", path);
        if (usersOwn) lchown(path.c_str(), user.account().uid, user.account().gid);
        return path.string();
    };
    const std::string product = copy("prefix/App", false);
    const std::string usersCopy = copy("prefix/UserApp", true);
    const std::string elsewhere = copy("elsewhere/App", false);
    const std::string listed = copy("listed/Tool", false);
    // A place may be a folder, covering what lies in it, or the path of one executable.
    const std::vector<std::string> places = {(folder / "prefix").string(), listed};
    // Each rejected case breaks one condition: the place, the owner of the file, or the user
    // running it. The last two cases run the same command and differ only in whether that user is
    // the console user.
    const struct {
        std::vector<std::string> argv;
        std::string executable;
        bool asConsoleUser;  // the user counts as the console user
        bool counts;
    } cases[] = {
        {{product, "600"}, product, false, true},
        {{listed, "600"}, listed, false, true},
        {{elsewhere, "600"}, elsewhere, false, false},
        {{usersCopy, "600"}, usersCopy, false, false},
        {{"setpriv", "--reuid=" + uid, "--regid=" + gid, "--clear-groups", product, "600"},
         product,
         false,
         false},
        {{"setpriv", "--reuid=" + uid, "--regid=" + gid, "--clear-groups", product, "600"},
         product,
         true,
         true},
    };
    for (const auto& c : cases) {
        const pid_t pid = orvel::test::startProgram(c.argv);
        ASSERT_GT(pid, 0);
        const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
        // setpriv replaces itself with the product under the same process number, so the check
        // must wait until the link shows the expected executable. A failed read gives an empty
        // path, which simply means another try.
        EXPECT_TRUE(waitFor([&] {
            std::error_code error;
            return std::filesystem::read_symlink(exe, error).string() == c.executable;
        })) << c.executable;
        const std::optional<uid_t> console =
            c.asConsoleUser ? std::optional<uid_t>(user.account().uid) : std::nullopt;
        EXPECT_EQ(IsProductProcess(pid, places, console), c.counts) << c.argv.front() << " " << c.executable;
        // Runs even after a failed expectation, so no sleeping copy is left over for the next
        // case.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// A module's product name (and an application's path) is the module's text: its escape sequences
// must not reach the terminal of the root run that asks.
TEST(TerminalQuestion, ShowsNoControlCharacterOfTheModule) {
    // The lone byte 0x9b is a control character in 8-bit terminals and not valid UTF-8, so it must
    // be escaped. The bytes c3 a9 form a valid letter and must stay.
    const std::string question = TerminalQuestion(
        "/opt/App\x1b]0;x\x07.app", "Product\x1b[2J\x1b[31m\r\x7f\x9b" + std::string("\xc3\xa9"));
    const std::string ownEnd = " will not quit.\nKeep waiting";
    // The question has a line break of its own, so only the part before its fixed ending is
    // checked for control characters.
    const std::string theirs = question.substr(0, question.find(ownEnd));
    // Unsigned, so that bytes from 0x80 up compare as large values and the UTF-8 letter passes.
    for (const unsigned char c : theirs) EXPECT_TRUE(c >= 0x20 && c != 0x7f) << int(c) << " in " << question;
    // Shown escaped as in the log, so that the person asked sees what the module holds.
    EXPECT_NE(question.find("Product\\x1b[2J\\x1b[31m\\x0d\\x7f\\x9b"), std::string::npos) << question;
    EXPECT_NE(question.find("/opt/App\\x1b]0;x\\x07.app"), std::string::npos) << question;
    EXPECT_NE(question.find("\xc3\xa9"), std::string::npos) << "UTF-8 letters stay";
}

}  // namespace
}  // namespace sweeptor
