// The login item: runs the program its settings name, waits for it a minute at most, quits.
#include "QNAppController.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>

#include "FileText.h"
#include "TempFolder.h"
#include "WaitFor.h"
#include "orvel/log.h"
#include "orvel/paths.h"
#include "orvel/plist.h"

namespace qnlogin {
namespace {
namespace fs = std::filesystem;

// "Launch.app" in a folder beside the programs it may run, on a loop with a test clock.
class LoginLauncherTest : public ::testing::Test {
protected:
    LoginLauncherTest() {
        fs::create_directories(bundlePath() / "Contents" / "Resources");
        previousSink_ =
            orvel::setLogSink([this](orvel::LogLevel, std::string_view line) { log_.emplace_back(line); });
    }
    ~LoginLauncherTest() override {
        orvel::setLogSink(previousSink_);
        for (pid_t pid : leftRunning_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    fs::path bundlePath() const { return folder_.path() / "Launch.app"; }
    void settings(const orvel::Value& preferences) {
        ASSERT_TRUE(orvel::writePlistFile(bundlePath() / "Contents" / "Resources" / "Preferences.plist",
                                          preferences));
    }
    // An executable script beside the bundle. Written through a file closed on exec and renamed into
    // place, so that no child another thread forks meanwhile holds it open for writing (its start
    // would fail with "text file busy").
    void script(const std::string& name, const std::string& body) {
        const std::string text = "#!/bin/sh\n" + body + "\n";
        std::string error;
        ASSERT_TRUE(orvel::writeFileAtomically(
            folder_.path() / name, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, &error,
            0700))
            << error;
    }
    // Turns the loop until the launcher has quit. Its own deadline runs on the test clock, so a
    // launcher that never hears its program end fails here instead of waiting for ever.
    bool quits() {
        return waitFor([&] {
            loop_.runOnce(std::chrono::milliseconds(10));
            return application_.isTerminated();
        });
    }
    std::shared_ptr<QNAppController> launch() {
        auto controller = std::make_shared<QNAppController>(*orvel::Bundle::open(bundlePath()));
        application_.setDelegate(controller);
        application_.finishLaunching();
        return controller;
    }

    orvel::test::TempFolder folder_{"login-launcher"};
    orvel::TestClock clock_;
    orvel::RunLoop loop_{clock_};
    orvel::ui::Application application_{loop_};
    std::vector<std::string> log_;
    std::vector<pid_t> leftRunning_;
    orvel::LogSink previousSink_;
};

TEST_F(LoginLauncherTest, RunsTheShippedSettingsProgramAndQuitsRightAfterIt) {
    fs::copy_file(SHIPPED_PREFERENCES, bundlePath() / "Contents" / "Resources" / "Preferences.plist");
    // The shipped settings name LaunchQuillon beside the bundle, with -LoginItems.
    script("LaunchQuillon", "echo \"$@\" > \"$0.ran\"");
    launch();
    ASSERT_TRUE(quits());
    EXPECT_EQ(orvel::test::fileText(folder_.path() / "LaunchQuillon.ran"), "-LoginItems\n");
    EXPECT_TRUE(log_.empty()) << ::testing::PrintToString(log_);
}

// Under a moved root (the notifier's login item written by a notifier under a test's root) the
// program runs under the same root, the settings' arguments after it.
TEST_F(LoginLauncherTest, UnderAMovedRootTheProgramRunsUnderTheSameRoot) {
    fs::copy_file(SHIPPED_PREFERENCES, bundlePath() / "Contents" / "Resources" / "Preferences.plist");
    script("LaunchQuillon", "echo \"$@\" > \"$0.ran\"");
    orvel::paths::setRoot(folder_.path() / "root");
    launch();
    const bool quit = quits();
    orvel::paths::setRoot({});
    ASSERT_TRUE(quit);
    EXPECT_EQ(orvel::test::fileText(folder_.path() / "LaunchQuillon.ran"),
              "--root " + (folder_.path() / "root").string() + " -LoginItems\n");
}

// A program that cannot be started (here still open for writing, as a script is while another
// thread's child holds it) is logged and the launcher quits at once.
TEST_F(LoginLauncherTest, AProgramThatCannotStartIsLoggedAndTheLauncherQuits) {
    settings(orvel::Value::Dictionary{{"LauncherPath", std::string("busy")}});
    script("busy", "exit 0");
    std::ofstream writer(folder_.path() / "busy", std::ios::app);
    launch();
    ASSERT_TRUE(quits());
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].rfind("<!> -[QNAppController applicationDidFinishLaunching:] exception=", 0), 0u)
        << log_[0];
    EXPECT_NE(log_[0].find("busy"), std::string::npos) << log_[0];
}

TEST_F(LoginLauncherTest, RelativePathsAreTakenFromTheBundlesFolderNotTheCurrentOne) {
    settings(orvel::Value::Dictionary{});
    QNAppController controller(*orvel::Bundle::open(bundlePath()));
    const struct {
        const char* given;
        fs::path expected;
    } cases[] = {{"x", folder_.path() / "x"},
                 {"..", folder_.path().parent_path()},
                 {"./a/../b", folder_.path() / "b"},
                 {"/usr/bin/env", "/usr/bin/env"}};
    for (const auto& c : cases) EXPECT_EQ(controller.fullpathOf(c.given), c.expected) << c.given;
    EXPECT_TRUE(controller.launcherPath().empty());
    EXPECT_TRUE(controller.launcherArguments().empty());
}

TEST_F(LoginLauncherTest, WithNothingToRunItLogsWhyAndQuitsAtOnce) {
    const struct {
        std::optional<orvel::Value> preferences;
        std::vector<std::string> log;
    } cases[] = {
        {std::nullopt, {"<!> no Preferences.plist", "<!> no executable launcher path."}},
        {orvel::Value::Dictionary{{"LauncherArguments", orvel::Value::Array{std::string("-x")}}},
         {"<!> no executable launcher path."}},
        {orvel::Value::Dictionary{{"LauncherPath", std::string("plain.txt")}},
         {"<!> no executable launcher path."}},
        {orvel::Value::Dictionary{{"LauncherPath", std::string("..")}}, {"<!> no executable launcher path."}},
    };
    std::ofstream(folder_.path() / "plain.txt") << "not a program\n";
    for (const auto& c : cases) {
        log_.clear();
        fs::remove(bundlePath() / "Contents" / "Resources" / "Preferences.plist");
        if (c.preferences) settings(*c.preferences);
        orvel::ui::Application application(loop_);
        application.setDelegate(std::make_shared<QNAppController>(*orvel::Bundle::open(bundlePath())));
        application.finishLaunching();
        loop_.runUntilIdle();
        EXPECT_TRUE(application.isTerminated());
        EXPECT_EQ(log_, c.log);
    }
}

TEST_F(LoginLauncherTest, ALauncherRunningAMinuteIsLeftRunningAndTheLauncherQuits) {
    settings(orvel::Value::Dictionary{{"LauncherPath", std::string("long")}});
    script("long", "echo $$ > \"$0.pid\"; exec sleep 100");
    launch();
    std::string pid;
    ASSERT_TRUE(waitFor([&] { return !(pid = orvel::test::fileText(folder_.path() / "long.pid")).empty(); }));
    pid.pop_back();
    leftRunning_.push_back(std::stoi(pid));
    orvel::advanceAndRun(clock_, loop_, std::chrono::seconds(59));
    EXPECT_FALSE(application_.isTerminated());
    orvel::advanceAndRun(clock_, loop_, std::chrono::seconds(1));
    EXPECT_TRUE(application_.isTerminated());
    EXPECT_EQ(log_, std::vector<std::string>{"[?] timeout launcher [PID:" + pid + "]"});
    EXPECT_EQ(kill(leftRunning_.back(), 0), 0);
}

}  // namespace
}  // namespace qnlogin
