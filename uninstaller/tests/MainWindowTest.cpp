// The window through the toolkit's headless driver, on a test clock: the module list's ticks and the
// Start button, quitting programs and its abort, the single-module confirmation, the end of a run
// and the refusal of a second start.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include <orvel/clock.h>
#include <orvel/ui/application.h>
#include <orvel/ui/testing.h>

#include "MainWindowController.h"
#include "ModuleFixture.h"
#include "OwnedBy.h"
#include "RunService.h"

namespace sweeptor {
namespace {

using orvel::Value;
using orvel::ui::testing::Driver;
using orvel::ui::testing::WhenShown;
using namespace std::chrono_literals;

// The driver finds the table and the buttons by these numbers, so they must agree with the window
// loaded from the bundle.
constexpr int kTable = 20, kStart = 30, kProgressButton = 130, kTerminateButton = 230;

// Applications by identifier; the stubborn ones never quit. Records every quit.
struct FakeSystem {
    // Looked up afresh at each call, so a test can change the list between two walks and the
    // session sees it.
    std::vector<std::string> running;
    std::vector<std::string> stubborn;
    std::vector<std::string> calls;
    // The functions returned hold a pointer to this object, so it has to outlive the session they
    // are given to.
    ProcessOperations operations() {
        return {[this](const Value& entry, const ModuleRow&) -> std::optional<FoundApplication> {
                    const Value* id = entry.find("AppIdentifier");
                    if (!id || std::find(running.begin(), running.end(), *id->asString()) == running.end())
                        return std::nullopt;
                    // The identifier doubles as the application's path, which lets the two
                    // functions below look the path up in the same lists.
                    return FoundApplication{*id->asString(), nullptr};
                },
                [this](const std::string& path) {
                    return std::find(running.begin(), running.end(), path) != running.end();
                },
                [this](const FoundApplication& application) {
                    // Recorded before the stubborn check, so a request that is ignored counts too.
                    // The answer is true either way: it says that the request was made, not that
                    // the program ended.
                    calls.push_back("quit " + application.path);
                    if (std::find(stubborn.begin(), stubborn.end(), application.path) == stubborn.end())
                        std::erase(running, application.path);
                    return true;
                },
                [this](const Daemon& daemon) { calls.push_back("stop " + daemon.launchctlIdentifier); }};
    }
};

class MainWindow : public ::testing::Test {
protected:
    // Ends the session while the loop, the application and the fake system it uses still exist.
    // controller_ is also declared last for this, since members go in reverse order.
    ~MainWindow() override { controller_.reset(); }

    // A module under the search folder; each path is a file made under the test root.
    std::filesystem::path module(const std::string& name, const std::vector<std::string>& files,
                                 const std::vector<std::string>& applications = {}) {
        Value::Array paths;
        for (const std::string& file : files) paths.emplace_back(root_.file(file, "x").string());
        const auto folder = test::WriteModule(root_, "modules/" + name + ".ovuninst", name, paths);
        if (!applications.empty()) {
            Value::Array terminate;
            for (const std::string& id : applications)
                terminate.emplace_back(Value::Dictionary{{"AppIdentifier", Value(id)}});
            // This replaces the DATA.plist written by WriteModule as a whole, so the name and the
            // paths are repeated along with the programs to quit.
            Value::Dictionary data{{"ProductName", Value(name)},
                                   {"UninstallPaths", Value(paths)},
                                   {"TerminateProcesses", Value(std::move(terminate))}};
            orvel::writePlistFile(folder / "DATA.plist", Value(std::move(data)));
        }
        return folder;
    }

    // Without a chosen module the list is shown; with one the session goes straight to that
    // module, and an alert may appear, be answered and end the run before this returns. Tests
    // therefore set up the fake system, packageOwner_ and any awaited alert beforehand.
    void start(const std::optional<std::string>& chosen = std::nullopt) {
        SessionRequest request;
        request.settings.searchPaths = {(root_ / "modules").string()};
        request.settings.extensions = {"ovuninst"};
        request.settings.waitTime = std::chrono::seconds(2);
        request.operations = system_.operations();
        request.chosenModule = chosen;
        request.uninstall = {(root_ / "receipts").string(), {}, packageOwner_};
        controller_ = std::make_unique<MainWindowController>(app_, texts_, std::move(request),
                                                             [this](int status) { quit_ = status; });
        // A failed ASSERT leaves this helper, not the test that called it.
        ASSERT_TRUE(controller_->loadMainWindow(*bundle_));
        controller_->runSelectSession();
    }

    Driver main() { return Driver(*controller_->parts().mainWindow); }
    bool startEnabled() const { return controller_->parts().startButton->isEnabled(); }
    // Read from the session's rows rather than the table's cells, so a click must have reached the
    // model to show here.
    std::vector<bool> ticks() {
        std::vector<bool> out;
        for (const ModuleRow& row : controller_->session().rows()) out.push_back(row.enabled);
        return out;
    }
    // The session's timers run on the test clock and move on only through this. The removal works
    // on a real thread, so its progress is awaited with turnUntil instead.
    void advance(orvel::Duration by) { orvel::advanceAndRun(clock_, loop_, by); }
    // Turns the loop (the removal thread's news) until the condition holds, at most 10 s real time.
    bool turnUntil(const std::function<bool()>& condition) {
        // Measured on the real clock because the test clock stands still here. A condition that
        // already holds returns at once, without turning the loop, so news still queued may need
        // runUntilIdle afterwards.
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > until) return false;
            loop_.runOnce(std::chrono::milliseconds(10));
        }
        return true;
    }
    const SessionState& state() { return controller_->session().state(); }

    orvel::test::TempFolder root_{"sweeptor-window"};
    orvel::TestClock clock_;
    orvel::RunLoop loop_{clock_};
    orvel::ui::Application app_{loop_};
    std::optional<orvel::Bundle> bundle_ = orvel::Bundle::open(SWEEPTOR_APP);
    // Reads bundle_ while the fixture is being built, so bundle_ must stay declared above it;
    // likewise the clock, the loop and the application each need the one before.
    WindowTexts texts_{*bundle_, std::string("English"), std::string("English")};
    FakeSystem system_;
    PackageOwnerLookup packageOwner_;
    // Empty until the controller asks to quit, so a test that expects it false shows that the
    // program would still be running.
    std::optional<int> quit_;
    std::unique_ptr<MainWindowController> controller_;
};

TEST_F(MainWindow, TicksSetStartEnabled) {
    module("Alpha", {"a1"});
    module("Beta", {"b1"});
    start();
    ASSERT_TRUE(controller_->parts().mainWindow->isVisible());
    Driver d = main();
    EXPECT_FALSE(startEnabled());
    // The steps build on each other: row 0 on, row 1 on, row 0 off with Beta still ticked, row 1
    // off. Start is disabled again once no tick is left.
    const struct {
        int row;
        std::vector<bool> ticks;
        bool enabled;
    } steps[] = {{0, {true, false}, true},
                 {1, {true, true}, true},
                 {0, {false, true}, true},
                 {1, {false, false}, false}};
    for (const auto& step : steps) {
        d.clickCell(kTable, 0, step.row);
        EXPECT_EQ(ticks(), step.ticks);
        EXPECT_EQ(startEnabled(), step.enabled) << d.dump();
    }
    // The driver will not press a disabled button; it throws, which proves the button is out of a
    // user's reach.
    EXPECT_THROW(d.click(kStart), orvel::ui::testing::Refused);
}

TEST_F(MainWindow, TwoIdleModulesEndAfterThreeTicksAndAnEmptyRunEndsCompleteWithAFullBar) {
    module("Alpha", {});
    module("Beta", {});
    start();
    Driver d = main();
    d.clickCell(kTable, 0, 0);
    d.clickCell(kTable, 0, 1);
    d.click(kStart);
    EXPECT_EQ(state().panel, SessionPanel::Terminating);
    EXPECT_TRUE(controller_->parts().terminatePanel->isVisible());
    // Ticks come every 500 ms. The first two take one module each, and the third, at 1500 ms,
    // finds none left and moves on to the removal.
    advance(1000ms);
    EXPECT_EQ(state().panel, SessionPanel::Terminating) << "two ticks";
    advance(500ms);
    ASSERT_EQ(state().panel, SessionPanel::Progress) << "the third tick ends the walk";
    // The removal's last news is queued before it counts as ended.
    ASSERT_TRUE(turnUntil([&] { return !controller_->session().uninstalling(); }));
    // Delivers the queued news before the clock moves, so that the 999 ms and the last 1 ms are
    // counted from the removal's end.
    loop_.runUntilIdle();
    // The full bar stays a second before the end shows.
    advance(999ms);
    EXPECT_FALSE(state().finished);
    advance(1ms);
    ASSERT_TRUE(state().finished);
    const auto& parts = controller_->parts();
    EXPECT_EQ(parts.productText->stringValue(), "The uninstallation was completed.");
    EXPECT_EQ(parts.progressButton->title(), "Quit");
    // There was no path to count, so the bar must be filled at the end and not by progress made.
    EXPECT_EQ(parts.progressIndicator->doubleValue(), parts.progressIndicator->maxValue());
    EXPECT_TRUE(parts.progressPanel->isVisible());
    EXPECT_TRUE(std::filesystem::exists(root_ / "receipts/Alpha.ovuninst/LOG.txt"));
    Driver(*parts.progressPanel).click(kProgressButton);
    // The status is set by the press on Quit; the finished run by itself does not end the program.
    EXPECT_EQ(quit_, kRunDone);
}

TEST_F(MainWindow, AbortingWhileProgramsQuitKeepsTheTicksAndStartWalksAgain) {
    module("Alpha", {"a1"}, {"stubborn"});
    module("Beta", {"b1"});
    system_.running = {"stubborn"};
    system_.stubborn = {"stubborn"};
    start();
    Driver d = main();
    d.clickCell(kTable, 0, 0);
    d.click(kStart);
    advance(1000ms);  // A selected, its application asked to quit
    ASSERT_TRUE(controller_->parts().terminatePanel->isVisible());
    Driver(*controller_->parts().terminatePanel).click(kTerminateButton);
    EXPECT_FALSE(controller_->parts().terminatePanel->isVisible());
    EXPECT_TRUE(controller_->parts().mainWindow->isVisible());
    // An abort returns to the list as it was left, with Alpha still ticked and Start ready for
    // another try.
    EXPECT_EQ(ticks(), (std::vector<bool>{true, false}));
    EXPECT_TRUE(startEnabled());
    EXPECT_FALSE(quit_);
    EXPECT_TRUE(std::filesystem::exists(root_ / "a1"));
    // The second start walks from the first module again instead of resuming, which is why the
    // same quit request appears twice in the record.
    d.click(kStart);
    advance(1000ms);
    EXPECT_EQ(system_.calls, (std::vector<std::string>{"quit stubborn", "quit stubborn"}));
    Driver(*controller_->parts().terminatePanel).click(kTerminateButton);
}

TEST_F(MainWindow, TheStubbornApplicationIsAskedAboutAfterTheWaitAndCancelStops) {
    module("Alpha", {"a1"}, {"stubborn"});
    system_.running = {"stubborn"};
    system_.stubborn = {"stubborn"};
    start();
    main().clickCell(kTable, 0, 0);
    main().click(kStart);
    std::string message;
    // Set up before the clock moves, as the alert is answered from inside the loop. Its text is
    // copied there because the alert is gone once the button is pressed.
    WhenShown answer(
        [&](Driver& alert) {
            message = alert.dump();
            alert.click("Cancel");
        },
        app_);
    // Selected at 0.5 s, asked to quit at 1 s: asked about once 2.5 s have passed since.
    advance(3000ms);
    EXPECT_FALSE(answer.ran());
    // 3000 + 500 makes 3500 ms, which is the request at 1000 ms plus 2500: the two-second wait
    // time set in start() and one more half-second tick.
    advance(500ms);
    ASSERT_TRUE(answer.ran()) << answer.failure();
    EXPECT_NE(message.find("An application will not quit"), std::string::npos) << message;
    EXPECT_NE(message.find("stubborn of Alpha is still running"), std::string::npos) << message;
    // Cancel acts like the abort button: the panel closes, the files stay and the program goes on.
    EXPECT_FALSE(controller_->parts().terminatePanel->isVisible());
    EXPECT_TRUE(std::filesystem::exists(root_ / "a1"));
    EXPECT_FALSE(quit_);
}

TEST_F(MainWindow, DecliningInSingleModuleModeQuitsBeforeAnyToolRuns) {
    const auto folder = module("Alpha", {"a1"}, {"app"});
    // The tool would leave a file behind, so the missing file at the end shows that it never ran.
    test::WriteTool(folder, "post-runUninstallConfirm", "touch " + (root_ / "confirmed").string());
    system_.running = {"app"};
    std::string message;
    // Must exist before start(), because with a chosen module the question comes up inside that
    // call.
    WhenShown answer(
        [&](Driver& alert) {
            message = alert.dump();
            alert.click("No");
        },
        app_);
    start(folder.string());
    ASSERT_TRUE(answer.ran()) << answer.failure();
    EXPECT_NE(message.find("Uninstall Alpha?"), std::string::npos) << message;
    EXPECT_EQ(quit_, kRunFailed);
    EXPECT_FALSE(controller_->parts().mainWindow->isVisible());
    // Far longer than a walk over one module takes: a timer left over after the refusal would show
    // itself as a quit request or a missing file.
    advance(5000ms);
    EXPECT_TRUE(system_.calls.empty());
    EXPECT_FALSE(std::filesystem::exists(root_ / "confirmed"));
    EXPECT_TRUE(std::filesystem::exists(root_ / "a1"));
}

TEST_F(MainWindow, ASecondStartIsRefusedWithTheAlert) {
    module("Alpha", {"a1"});
    start();
    const auto address = root_ / "service.socket";
    // The requests are served on this test's loop, so the refusal reaches the controller on the
    // thread that owns the window.
    const auto service =
        ServeRun(loop_, address, [this](const std::string& path) { controller_->refuseModule(path); });
    std::string message;
    WhenShown answer(
        [&](Driver& alert) {
            message = alert.dump();
            alert.click("OK");
        },
        app_);
    bool underWay = false;
    // Runs on a thread of its own because this one has to turn the loop that takes the request and
    // shows the alert.
    std::thread second(
        [&] { underWay = HandToRunUnderWay(address, std::string("/elsewhere/Beta.ovuninst")); });
    ASSERT_TRUE(turnUntil([&] { return answer.ran(); }));
    // Joined before underWay is read, since the other thread writes it.
    second.join();
    EXPECT_TRUE(underWay);
    EXPECT_NE(message.find("Uninstallation under way"), std::string::npos) << message;
    // The refused module is not added to the list, and the first run carries on.
    EXPECT_EQ(controller_->session().rows().size(), 1u);
    EXPECT_FALSE(quit_);
}

// Quitting while a module's tool runs: the removal stops and is waited for before the session goes
// (its news never reach a session being torn down).
TEST_F(MainWindow, EndingDuringARemovalStopsItFirst) {
    const auto folder = module("Alpha", {"a1", "a2"});
    // The marker file tells that the tool has really started; the short sleep keeps it running
    // while the controller is taken down.
    test::WriteTool(folder, "pre-uninstall", "touch " + (root_ / "started").string() + "; sleep 0.3");
    start();
    main().clickCell(kTable, 0, 0);
    main().click(kStart);
    advance(1000ms);
    ASSERT_EQ(state().panel, SessionPanel::Progress);
    ASSERT_TRUE(turnUntil([&] { return std::filesystem::exists(root_ / "started"); }));
    // The destructor has to stop the removal and wait for its thread. With news left in the queue,
    // the next line would run it against a controller that no longer exists.
    controller_.reset();
    loop_.runUntilIdle();
    EXPECT_TRUE(std::filesystem::exists(root_ / "a1")) << "stopped before the first path";
}

// On a packaged install the package's modules are apt's: not offered, nothing of them touched, and
// the alert names the command.
TEST_F(MainWindow, APackagesModuleIsLeftToAptAndTheAlertSaysHow) {
    const auto alpha = module("Alpha", {"a1"});
    module("Beta", {"b1"});
    // The lookup names a package for Alpha's folder and must be in place before start() passes it
    // on.
    packageOwner_ = test::OwnedBy(alpha.string(), "orvel-suite");
    std::vector<std::string> messages;
    WhenShown answer(
        [&](Driver& alert) {
            messages.push_back(alert.dump());
            alert.click("OK");
        },
        app_);
    start(alpha.string());
    ASSERT_TRUE(answer.ran()) << answer.failure();
    // One alert and no more: the package's notice takes the place of the usual confirmation.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Installed as a package"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("sudo apt remove orvel-suite"), std::string::npos) << messages[0];
    EXPECT_EQ(quit_, kRunFailed);
    advance(5000ms);
    EXPECT_TRUE(std::filesystem::exists(root_ / "a1"));
    // The module's own files are checked as well as its product's, and no receipts folder may
    // appear, as no removal took place.
    EXPECT_TRUE(std::filesystem::exists(alpha / "DATA.plist"));
    EXPECT_FALSE(std::filesystem::exists(root_ / "receipts"));
}

// A module tool that hangs: the product is named at once, Stop ends the tool, and the end says the
// run was stopped, not completed.
TEST_F(MainWindow, StopEndsAHangingToolAndTheEndSaysSo) {
    const auto folder = module("Alpha", {"a1"});
    // "exec" puts sleep in the shell's place, so ending the tool's process ends the sleep itself.
    // 1000 s is far beyond turnUntil's 10 s, so the test can pass only if Stop cuts it short.
    test::WriteTool(folder, "pre-uninstall", "touch " + (root_ / "started").string() + "; exec sleep 1000");
    start();
    main().clickCell(kTable, 0, 0);
    main().click(kStart);
    // One module needs two ticks: it is selected at 500 ms, and at 1000 ms the walk ends and the
    // removal begins.
    advance(1000ms);
    ASSERT_EQ(state().panel, SessionPanel::Progress);
    ASSERT_TRUE(turnUntil([&] { return std::filesystem::exists(root_ / "started"); }));
    // The name has to appear while the tool still hangs, not after the first path is done.
    ASSERT_TRUE(turnUntil([&] {
        return controller_->parts().productText->stringValue() == "Uninstalling Alpha…";
    })) << controller_->parts().productText->stringValue();
    Driver(*controller_->parts().progressPanel).click(kProgressButton);
    ASSERT_TRUE(turnUntil([&] { return !controller_->session().uninstalling(); }));
    loop_.runUntilIdle();
    // The one-second pause before the end shows applies to a stopped run too.
    advance(1000ms);
    ASSERT_TRUE(state().finished);
    EXPECT_EQ(controller_->parts().productText->stringValue(),
              "The uninstallation was stopped. Not everything was removed.");
    // The same button is Stop during the removal and Quit after it; a stopped run quits with the
    // failed status.
    Driver(*controller_->parts().progressPanel).click(kProgressButton);
    EXPECT_EQ(quit_, kRunFailed);
    EXPECT_TRUE(std::filesystem::exists(root_ / "a1"));
}

// Escape on a panel is its button's: Stop while programs quit, Stop during the removal, Quit at the
// end (the toolkit would otherwise take the sheet away with the run still going).
TEST_F(MainWindow, EscapeOnEachPanelPressesItsButton) {
    const auto folder = module("Alpha", {"a1"}, {"stubborn"});
    test::WriteTool(folder, "pre-uninstall", "touch " + (root_ / "started").string() + "; exec sleep 1000");
    system_.running = {"stubborn"};
    system_.stubborn = {"stubborn"};
    start();
    main().clickCell(kTable, 0, 0);
    main().click(kStart);
    advance(1000ms);
    ASSERT_EQ(state().panel, SessionPanel::Terminating);
    Driver(*controller_->parts().terminatePanel).pressEscape();
    // The session must be back at the list, not just the sheet hidden: Start is pressed again
    // below with the tick kept.
    EXPECT_EQ(state().panel, SessionPanel::None) << "the programs' quitting was stopped";
    EXPECT_FALSE(controller_->parts().terminatePanel->isVisible());

    // With the program gone, the lookup finds nothing to quit, so this walk reaches the removal at
    // its second tick instead of waiting.
    system_.running.clear();
    main().click(kStart);
    advance(1000ms);
    ASSERT_EQ(state().panel, SessionPanel::Progress);
    ASSERT_TRUE(turnUntil([&] { return std::filesystem::exists(root_ / "started"); }));
    Driver(*controller_->parts().progressPanel).pressEscape();
    ASSERT_TRUE(turnUntil([&] { return !controller_->session().uninstalling(); }))
        << "the removal was stopped";
    loop_.runUntilIdle();
    advance(1000ms);
    ASSERT_TRUE(state().finished);
    EXPECT_EQ(controller_->parts().productText->stringValue(),
              "The uninstallation was stopped. Not everything was removed.");
    // The second Escape on this panel now means Quit, as the run is finished.
    Driver(*controller_->parts().progressPanel).pressEscape();
    EXPECT_EQ(quit_, kRunFailed);
}

TEST_F(MainWindow, AFailedPreparationIsToldAtTheEnd) {
    const auto alpha = module("Alpha", {"a1"});
    // A failing pre-uninstall tool keeps its module's files in place but does not stop the run:
    // Beta, next in line, is still removed.
    test::WriteTool(alpha, "pre-uninstall", "exit 3");
    module("Beta", {"b1"});
    start();
    main().clickCell(kTable, 0, 0);
    main().clickCell(kTable, 0, 1);
    main().click(kStart);
    // Two ticked modules need three ticks of 500 ms before the removal starts.
    advance(1500ms);
    ASSERT_TRUE(turnUntil([&] { return !controller_->session().uninstalling(); }));
    loop_.runUntilIdle();
    advance(1000ms);
    ASSERT_TRUE(state().finished);
    // Only the module that failed is named; Beta went as planned and is left out.
    EXPECT_EQ(controller_->parts().productText->stringValue(),
              "The uninstallation ended, but not everything was removed: Alpha.");
    EXPECT_TRUE(std::filesystem::exists(root_ / "a1"));
    EXPECT_FALSE(std::filesystem::exists(root_ / "b1"));
}

}  // namespace
}  // namespace sweeptor
