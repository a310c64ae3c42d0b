// LaunchQuillon's options, usage and hand-over, against a stand-in notifier in a private root.
#include "QNMain.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "FileText.h"
#include "Quillon/QNLaunchFile.h"
#include "TempFolder.h"
#include "WaitFor.h"
#include "orvel/local_messages.h"
#include "orvel/paths.h"
#include "orvel/plist.h"
#include "orvel/processes.h"

namespace qnlaunch {
namespace {
namespace fs = std::filesystem;

// A notifier bundle "Quillon.app" (its executable the stand-in) with the tool and its shipped
// property list in its SharedSupport folder, all below a private root.
class LaunchToolTest : public ::testing::Test {
protected:
    LaunchToolTest() {
        orvel::paths::setRoot(root_.path());
        const fs::path contents = bundle() / "Contents";
        fs::create_directories(contents / "MacOS");
        fs::create_directories(contents / "SharedSupport");
        fs::copy_file(FAKE_QUILLON, contents / "MacOS" / "Quillon");
        orvel::writePlistFile(contents / "Info.plist",
                              orvel::Value::Dictionary{{"CFBundleExecutable", std::string("Quillon")}});
        // Only the property list is copied, not the tool: QNMain runs inside the test and needs
        // the tool's path just to find what lies around it.
        fs::copy_file(SHIPPED_PROPERTY_LIST, tool().string() + ".plist");
        setenv("FAKE_QUILLON_RECORD", record().c_str(), 1);
    }
    ~LaunchToolTest() override {
        for (const auto& process : orvel::findProcesses(executable(), geteuid())) kill(process.pid, SIGKILL);
        orvel::paths::setRoot({});
    }

    fs::path bundle() const { return root_.path() / "Applications" / "Quillon.app"; }
    fs::path executable() const { return bundle() / "Contents" / "MacOS" / "Quillon"; }
    fs::path tool() const { return bundle() / "Contents" / "SharedSupport" / "LaunchQuillon"; }
    fs::path record() const { return root_.path() / "record.txt"; }
    // Depends on the root set at the moment of the call, which servedBelow makes use of.
    fs::path socket() const { return orvel::localMessageAddress(qn::QNServiceName, geteuid()); }

    // Puts the invocation name first, as QNMain expects it there. Every tool made in a test writes
    // to the same messages_, so a later one adds to what an earlier one said.
    QNMain make(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "LaunchQuillon");
        return QNMain(arguments, tool(), [this](const std::string& line) { messages_.push_back(line); });
    }
    // The stand-in started by hand, as a notifier already running: below the tool's root, or below
    // `root` as spelled from `workingFolder`, serving its socket there.
    pid_t startNotifier(const fs::path& root = {}, const fs::path& workingFolder = {}) {
        orvel::SpawnRequest request;
        request.program = executable();
        request.arguments = {"--root", root.empty() ? root_.path().string() : root.string()};
        request.workingFolder = workingFolder;
        request.environment = orvel::ownEnvironment();
        request.endsWithStarter = true;  // gone with a killed test, not left serving
        // Joining an absolute root to workingFolder yields the root alone, so one expression
        // serves absolute and relative spellings.
        const fs::path served = root.empty() ? socket() : servedBelow(fs::absolute(workingFolder / root));
        // A killed one's socket stays: only this one's tells that it is up (its start recorded).
        fs::remove(served);
        const pid_t pid = orvel::spawnProcess(request);
        EXPECT_TRUE(waitFor([&] { return fs::exists(served); })) << served;
        return pid;
    }
    // The notifier's socket below another root.
    fs::path servedBelow(const fs::path& root) {
        orvel::paths::setRoot(root);
        fs::path address = socket();
        orvel::paths::setRoot(root_.path());
        return address;
    }

    orvel::test::TempFolder root_{"launch-quillon"};
    std::vector<std::string> messages_;
};

TEST_F(LaunchToolTest, OptionsAsTheShippedListReadsThem) {
    struct Case {
        std::vector<std::string> arguments;
        std::string type;  // empty: no options
        bool onlyLaunched;
        std::string message;
    };
    // A lone type brings its own default: Installer gives true, AppLaunched false. A type
    // following -OnlyLaunched is not taken as its value, while an empty text is and means NO. Long
    // names match in any case, but -A is not -a. Of two types the later wins, and a value after a
    // type sets OnlyLaunched too: -User 1 turns the earlier FALSE into true.
    const Case cases[] = {
        {{"-installer"}, "Installer", true, ""},
        {{"-a"}, "AppLaunched", false, ""},
        {{"-A"}, "", false, "<!> unknown option: -A"},
        {{"-OnlyLaunched", "no", "-AppLaunched"}, "AppLaunched", false, ""},
        {{"-OnlyLaunched", "-AppLaunched"}, "AppLaunched", false, ""},
        {{"-OnlyLaunched", "-Installer"}, "Installer", true, ""},
        {{"-onlylaunched", "", "-Installer"}, "Installer", false, ""},
        {{"-AppLaunched", "-OnlyLaunched", "yes"}, "AppLaunched", true, ""},
        {{"-OnlyLaunched", "FALSE", "-User", "1"}, "User", true, ""},
        {{"-User", "-LOGINITEMS"}, "LoginItems", false, ""},
        {{}, "", false, "<!> no launch type option"},
        {{"-OnlyLaunched", "0"}, "", false, "<!> no launch type option"},
        {{"extra", "-User"}, "", false, "<!> unknown option: extra"},
    };
    for (const auto& c : cases) {
        // The cases share messages_, so a message left from one would fail the next.
        messages_.clear();
        QNMain tool = make(c.arguments);
        const auto& options = tool.optionsDictionary();
        const std::string shown = ::testing::PrintToString(c.arguments);
        // A refused command line gives exactly one message here; the usage is printed by run, not
        // by optionsDictionary.
        if (c.type.empty()) {
            EXPECT_FALSE(options) << shown;
            EXPECT_EQ(messages_, std::vector<std::string>{c.message}) << shown;
            continue;
        }
        ASSERT_TRUE(options) << shown;
        EXPECT_EQ(*options->at("LaunchType").asString(), c.type) << shown;
        EXPECT_EQ(*options->at("OnlyLaunched").asBool(), c.onlyLaunched) << shown;
        EXPECT_TRUE(messages_.empty()) << shown << ::testing::PrintToString(messages_);
    }
}

// Goes through run, so the one message about the option is followed by the usage. Types keep the
// order of kLaunchTypes, and AppLaunched is the one with a second alias.
TEST_F(LaunchToolTest, UsageListsEachTypeWithItsAliases) {
    QNMain tool = make({"-x"});
    tool.run();
    const std::vector<std::string> expected = {"<!> unknown option: -x",
                                               "==============================",
                                               "version: 2.0.0.3002",
                                               "usage:",
                                               "    (Launch Type Options)",
                                               "    -User",
                                               "    -AppCheckUpdate",
                                               "    -a -AppLaunched",
                                               "    -LoginItems",
                                               "    -Installer",
                                               "=============================="};
    EXPECT_EQ(messages_, expected);
}

// Both the options and the target need the property list, yet its absence is told once, at the
// first use. Without aliases even -a is unknown, and the target's message shows an empty path.
TEST_F(LaunchToolTest, WithoutItsPropertyListTheToolSaysSoAndHasNoAliasesOrTarget) {
    fs::remove(tool().string() + ".plist");
    QNMain tool = make({"-a"});
    EXPECT_FALSE(tool.optionsDictionary());
    EXPECT_TRUE(tool.targetApplicationPath().empty());
    EXPECT_EQ(messages_, (std::vector<std::string>{"<!> no plist", "<!> unknown option: -a",
                                                   "<!> no target application: path[]"}));
}

TEST_F(LaunchToolTest, TheTargetIsFoundFromTheToolsOwnFolder) {
    QNMain tool = make({"-User"});
    EXPECT_EQ(tool.targetApplicationPath(), bundle());
    EXPECT_EQ(tool.fullpathOf("/abs/x"), fs::path("/abs/x"));
    // Relative paths start at the tool's folder, not the working folder: SharedSupport/../x/./y
    // becomes Contents/x/y.
    EXPECT_EQ(tool.fullpathOf("../x/./y"), bundle() / "Contents" / "x" / "y");

    // All three execute bits go, because root may run a file that has just one of them. A second
    // tool is made so that the target is looked up afresh.
    fs::permissions(executable(), fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::remove);
    QNMain notRunnable = make({"-User"});
    EXPECT_TRUE(notRunnable.targetApplicationPath().empty());
    EXPECT_EQ(messages_.back(), "<!> no target application: path[" + bundle().string() + "]");
}

// Truth is judged on the whole text, so "00" and "nope" are not taken for "0" and "no". The
// compared paths need not exist: dots and a trailing slash are resolved from the text alone.
TEST(LaunchToolStrings, TruthAndPaths) {
    for (const char* no : {"", "false", "No", "0", "FALSE"}) EXPECT_FALSE(isTrueArgumentString(no)) << no;
    for (const char* yes : {"1", "yes", "true", "00", "nope"}) EXPECT_TRUE(isTrueArgumentString(yes)) << yes;
    EXPECT_TRUE(isEqualToPath("/a/b/../c/", "/a/c"));
    EXPECT_TRUE(isEqualToPath("/a/./c", "/a/c"));
    EXPECT_FALSE(isEqualToPath("/a/C", "/a/c"));
    EXPECT_FALSE(isEqualToPath("/a/c/d", "/a/c"));
}

TEST_F(LaunchToolTest, OnlyLaunchedWithNoNotifierRunningWritesAndStartsNothing) {
    QNMain tool = make({"-Installer"});
    tool.run();
    EXPECT_TRUE(messages_.empty()) << ::testing::PrintToString(messages_);
    EXPECT_FALSE(fs::exists(qn::QNLaunchFilePath(geteuid())));
    EXPECT_TRUE(orvel::findProcesses(executable(), geteuid()).empty());
    EXPECT_FALSE(fs::exists(record()));
}

TEST_F(LaunchToolTest, ARunningNotifierIsToldAndTheToolReturns) {
    const pid_t notifier = startNotifier();
    // Checked apart from run, so that a failed lookup is not mistaken for a failed notification.
    ASSERT_TRUE(make({"-a"}).findTargetApplicationProcess());
    QNMain tool = make({"-a"});
    tool.run();
    EXPECT_TRUE(messages_.empty()) << ::testing::PrintToString(messages_);
    ASSERT_TRUE(
        waitFor([&] { return orvel::test::fileText(record()).find("notified") != std::string::npos; }));
    // No launch file lay there at the start, hence User; AppLaunched can only have come through
    // the file written before the notification.
    EXPECT_EQ(orvel::test::fileText(record()), "started User\nnotified AppLaunched\n");
    EXPECT_FALSE(fs::exists(qn::QNLaunchFilePath(geteuid())));  // read and removed by the notifier
    // Still one process: the tool told the running notifier and did not start a second.
    EXPECT_EQ(orvel::findProcesses(executable(), geteuid()).size(), 1u);
    kill(notifier, SIGKILL);
    orvel::waitForExit(notifier);
}

// A notifier is one per user and root folder: one running below another root neither counts as
// this root's nor is told, and this root gets a notifier of its own.
TEST_F(LaunchToolTest, OnlyANotifierBelowTheSameRootCountsAsRunning) {
    orvel::test::TempFolder other("launch-quillon-other");
    struct Case {
        const char* what;
        fs::path root, workingFolder;
        bool counts;
    };
    const Case cases[] = {
        {"the same root", root_.path(), {}, true},
        {"the same root spelled another way", root_.path() / "Applications" / ".." / "", {}, true},
        {"the same root relative to its own folder", root_.path().filename(), root_.path().parent_path(),
         true},
        {"another root", other.path(), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const pid_t notifier = startNotifier(c.root, c.workingFolder);
        const auto found = make({"-a"}).findTargetApplicationProcess();
        EXPECT_EQ(found, c.counts ? std::optional<pid_t>(notifier) : std::nullopt);
        kill(notifier, SIGKILL);
        orvel::waitForExit(notifier);
        fs::remove(record());
    }

    // Told "-a" below this root while the other root's notifier runs: this root's is started.
    const pid_t elsewhere = startNotifier(other.path());
    QNMain tool = make({"-a"});
    tool.run();
    EXPECT_TRUE(messages_.empty()) << ::testing::PrintToString(messages_);
    EXPECT_TRUE(fs::exists(socket()));
    ASSERT_TRUE(waitFor(
        [&] { return orvel::test::fileText(record()).find("started AppLaunched") != std::string::npos; }));
    // The first line is the other root's notifier at its start. With no "notified" line after it,
    // that one was not told, and the type reached the new one through the launch file.
    EXPECT_EQ(orvel::test::fileText(record()), "started User\nstarted AppLaunched\n");
    // Both run the same executable for the same user, so only their roots tell them apart.
    EXPECT_EQ(orvel::findProcesses(executable(), geteuid()).size(), 2u);
    kill(elsewhere, SIGKILL);
    orvel::waitForExit(elsewhere);
}

TEST_F(LaunchToolTest, ANotifierNotRunningIsStartedWithTheTypeAndAwaited) {
    QNMain tool = make({"-LoginItems"});
    tool.run();
    EXPECT_TRUE(messages_.empty()) << ::testing::PrintToString(messages_);
    // Not waited for: run itself returns only once the started notifier's socket is there.
    EXPECT_TRUE(fs::exists(socket()));
    ASSERT_TRUE(waitFor([&] { return !orvel::test::fileText(record()).empty(); }));
    // The type is already known at the start, so the launch file was written before the notifier
    // was started, and no notification was needed.
    EXPECT_EQ(orvel::test::fileText(record()), "started LoginItems\n");
    const auto running = orvel::findProcesses(executable(), geteuid());
    ASSERT_EQ(running.size(), 1u);
    // Started in a session of its own, so that it outlives the tool's terminal.
    std::ifstream stat("/proc/" + std::to_string(running[0].pid) + "/stat");  // no size: read as a stream
    std::string field;
    // The sixth field of stat is the session id, which equals the pid for a session's leader.
    // Splitting at spaces works because the name in the second field, Quillon, has none.
    for (int index = 0; index < 6; ++index) stat >> field;
    EXPECT_EQ(field, std::to_string(running[0].pid));
}

// /bin/true exits at once without a socket, so run must notice the end of the process instead of
// waiting out its minute. The old file is removed first because copy_file refuses to overwrite.
TEST_F(LaunchToolTest, ANotifierThatEndsAtOnceIsReported) {
    fs::remove(executable());
    fs::copy_file("/bin/true", executable());
    QNMain tool = make({"-User"});
    tool.run();
    EXPECT_EQ(messages_, std::vector<std::string>{"<!> target application ended before it was up"});
}

// The built program: messages named after its invocation, with its pid, and status 0 always.
TEST(LaunchToolProgram, SpeaksOnStandardErrorAndAlwaysEndsWithStatusZero) {
    orvel::test::TempFolder folder("launch-quillon-run");
    // The link's name has to appear in the messages, while the property list still has to be found
    // beside the real program.
    fs::create_symlink(STAGED_LAUNCH_QUILLON, folder.path() / "OtherName");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-A"}, std::vector<std::string>{}}) {
        orvel::SpawnRequest request;
        request.program = "/bin/sh";
        // After -c and its script, sh takes the next argument as $0 and the rest as "$@". So $0 is
        // the link, and its standard error goes to OtherName.err beside it.
        request.arguments = {"-c", "\"$0\" \"$@\" 2> \"$0.err\"", (folder.path() / "OtherName").string()};
        request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
        EXPECT_EQ(orvel::runProcess(request), 0);
        const std::string errors = orvel::test::fileText(folder.path() / "OtherName.err");
        const std::string expected =
            arguments.empty() ? "<!> no launch type option" : "<!> unknown option: -A";
        // rfind from position 0 matches only at the very start, so this is a prefix test.
        EXPECT_EQ(errors.rfind("OtherName[", 0), 0u) << errors;
        EXPECT_NE(errors.find("] " + expected + "\n"), std::string::npos) << errors;
        // The alias -a comes from the property list, so this line also proves that the list was
        // found through the link.
        EXPECT_NE(errors.find("]     -a -AppLaunched\n"), std::string::npos) << errors;
    }
}

TEST(LaunchToolProgram, ARootOptionWithoutItsFolderIsRefused) {
    orvel::test::TempFolder folder("launch-quillon-root");
    orvel::SpawnRequest request;
    request.program = "/bin/sh";
    // Here $0 is the program itself and $1 the file for its messages; --root is its last argument,
    // with no folder after it.
    request.arguments = {"-c", "\"$0\" --root 2> \"$1\"", STAGED_LAUNCH_QUILLON,
                         (folder.path() / "err").string()};
    // Even a refused command line ends with status 0, so the message is the only sign of it.
    EXPECT_EQ(orvel::runProcess(request), 0);
    const std::string errors = orvel::test::fileText(folder.path() / "err");
    EXPECT_NE(errors.find("] <!> --root needs a folder\n"), std::string::npos) << errors;
}

}  // namespace
}  // namespace qnlaunch
