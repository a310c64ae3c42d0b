// The staged Sweeptor with its window on the tests' private X server (openbox managing it), as root
// on a test root of modules, driven with xdotool: ticks with the mouse, Tab and Return to start, a run to its
// end and Quit; the German window and confirmation; the list, the panels and the question by the
// keyboard alone in both languages. Screenshots in build/screens/sweeptor-*.png.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "TestPlaces.h"

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "FileText.h"
#include "ModuleFixture.h"
#include "PrivateDesktop.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "ThrowawayAccount.h"
#include "WaitFor.h"
#include "gtk_test_support.h"
#include "orvel/plist.h"
#include "orvel/processes.h"
#include "orvel/unique_fd.h"
#include "screen_reader.h"

namespace sweeptor {
namespace {

namespace fs = std::filesystem;
namespace support = orvel::ui::gtk::support;

// MainWindow.interface in X's coordinates (top left, y down): the main window's content is 480 x 320,
// the list's rows 20 high from y 62, the check boxes' column 28 wide from x 20; the progress panel
// is 440 x 130 with its button at {300, 86, 120, 32}.
constexpr int kCheckX = 34, kFirstRowY = 72, kRowHeight = 20;
constexpr int kQuitX = 360, kQuitY = 102;

class SweeptorOnScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() { windowManager_.emplace(); }
    static void TearDownTestSuite() { windowManager_.reset(); }

    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "the privileged run needs root";
        chmod(root_.path().c_str(), 0755);
        const fs::path contents = bundle() / "Contents";
        const fs::path staged = fs::path(orvel::test::stageFolder()) / "lib/orvel/Sweeptor.app/Contents";
        root_.file(contents / "Info.plist",
                   "<plist><dict><key>CFBundleExecutable</key><string>Sweeptor</string>"
                   "<key>CFBundleIdentifier</key><string>com.orvel.Sweeptor</string>"
                   "<key>OvNeedAuthorization</key><true/></dict></plist>");
        root_.file(contents / "Resources/SearchPaths.plist",
                   "<plist><array><string>" + At("Uninstall") + "</string></array></plist>");
        root_.file(contents / "Resources/SearchExtensions.plist",
                   "<plist><array><string>ovuninst</string></array></plist>");
        root_.folder("system");
        root_.file(contents / "Resources/Constants.strings", "\"ReceiptsDirectory\" = \"" + At("receipts") +
                                                                 "\";\n\"RootFolder\" = \"" + At("system") +
                                                                 "\";\n");
        for (const char* resource : {"MainWindow.interface", "English.lproj/Localizable.strings",
                                     "German.lproj/Localizable.strings"}) {
            fs::create_directories((contents / "Resources" / resource).parent_path());
            fs::copy_file(staged / "Resources" / resource, contents / "Resources" / resource);
        }
        root_.folder(contents / "MacOS");
        fs::copy_file(staged / "MacOS/Sweeptor", contents / "MacOS/Sweeptor");
        root_.folder("Uninstall");
        for (const char* name : {"Lumetra", "Nimbrel", "Orvel Quillon 2"}) {
            const std::string file = std::string("installed/") + name + ".txt";
            root_.file(file, name);
            test::WriteModule(root_, std::string("Uninstall/") + name + ".ovuninst", name,
                              {orvel::Value(At(file))});
        }
    }
    ~SweeptorOnScreen() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // With a screen reader's bus, GTK's accessibility bridge joins it.
    void start(const std::string& language, const std::vector<std::string>& arguments = {},
               const support::ScreenReaderBus* screenReader = nullptr) {
        const orvel::UniqueFd out(::open(log().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        ASSERT_TRUE(out);
        orvel::SpawnRequest request;
        request.program = (bundle() / "Contents/MacOS/Sweeptor").string();
        request.arguments = arguments;
        std::vector<std::string> settings = {
            "LANGUAGE=" + language,
            "LANG=C.UTF-8",
            "LC_ALL=",
            "ORVEL_LOG=stderr",
            "G_DEBUG=fatal-warnings",
            "LD_LIBRARY_PATH=" + (fs::path(orvel::test::stageFolder()) / "lib").string()};
        if (screenReader) settings.push_back(screenReader->addressSetting());
        request.environment = orvel::ownEnvironmentWith(
            settings, screenReader ? std::vector<std::string>{"NO_AT_BRIDGE"} : std::vector<std::string>{});
        request.standardError = out.get();
        request.endsWithStarter = true;
        pid_ = orvel::spawnProcess(request);
    }
    // The program's visible windows, in the order xdotool lists them; waits for `count` of them.
    std::vector<unsigned long> windows(std::size_t count, pid_t pid = -1) const {
        std::vector<unsigned long> found;
        waitFor([&] {
            std::string output;
            orvel::test::runProgram(
                {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid > 0 ? pid : pid_)},
                &output);
            std::istringstream ids(output);
            found.clear();
            for (unsigned long id = 0; ids >> id;) found.push_back(id);
            return found.size() == count;
        });
        return found;
    }
    static std::string title(unsigned long window) {
        std::string out;
        orvel::test::runProgram({"xdotool", "getwindowname", std::to_string(window)}, &out);
        return out;
    }
    static void clickAt(unsigned long window, int x, int y) {
        support::xdotool({"mousemove", "--window", std::to_string(window), std::to_string(x),
                          std::to_string(y), "click", "1"});
    }
    static void key(unsigned long window, const std::string& name) {
        support::xdotool({"windowactivate", "--sync", std::to_string(window)});
        support::xdotool({"key", name});
    }
    static void screenshot(unsigned long window, const std::string& name) {
        ASSERT_TRUE(support::screenArea(window).savePng(support::screensDir() / name));
    }
    // What became of the started program, for a failure's message.
    std::string fate() {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return "running; ";
        pid_ = -1;
        return WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status)) + "; "
                                   : "ended with " + std::to_string(WEXITSTATUS(status)) + "; ";
    }
    std::optional<int> exitStatus() {
        int status = 0;
        if (!waitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, std::chrono::seconds(20)))
            return std::nullopt;
        pid_ = -1;
        return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
    }

    // Starts Sweeptor on the Nimbrel module as `user` on the test's display, through `wrapper` (a
    // program and its arguments before setpriv's, or none); its standard error goes to `errors`.
    pid_t startAsUser(const orvel::UserAccount& user, const std::string& errors,
                      const std::vector<std::string>& wrapper = {}) {
        for (const auto& entry : fs::recursive_directory_iterator(root_.path()))
            if (entry.is_directory()) chmod(entry.path().c_str(), 0755);
        const fs::path home = root_.folder("user-home");
        chown(home.c_str(), user.uid, user.gid);
        const orvel::UniqueFd out(::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        std::vector<std::string> argv = {
            "--reuid=" + std::to_string(user.uid), "--regid=" + std::to_string(user.gid), "--clear-groups",
            (bundle() / "Contents/MacOS/Sweeptor").string(), At("Uninstall/Nimbrel.ovuninst")};
        orvel::SpawnRequest request;
        request.program = "/usr/bin/setpriv";
        if (!wrapper.empty()) {
            request.program = wrapper.front();
            argv.insert(argv.begin(), wrapper.begin() + 1, wrapper.end());
        }
        request.arguments = argv;
        request.environment = {std::string("DISPLAY=") + std::getenv("DISPLAY"),
                               "HOME=" + home.string(),
                               "XDG_CONFIG_HOME=" + (home / "config").string(),
                               "XDG_CACHE_HOME=" + (home / "cache").string(),
                               "XDG_DATA_HOME=" + (home / "data").string(),
                               "LANG=C.UTF-8",
                               "LANGUAGE=en",
                               "NO_AT_BRIDGE=1",
                               "GSETTINGS_BACKEND=memory",
                               "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                               "LD_LIBRARY_PATH=" + (fs::path(orvel::test::stageFolder()) / "lib").string()};
        // Under the sanitizers the throwaway account cannot read the leak suppressions (the toolkit's
        // own leaks would end its run with 1); leaks are checked in the root runs.
        if (const char* options = std::getenv("ASAN_OPTIONS"))
            request.environment.push_back(std::string("ASAN_OPTIONS=") + options + ":detect_leaks=0");
        request.standardError = out.get();
        request.endsWithStarter = true;
        return orvel::spawnProcess(request);
    }
    // Waits for the end of a process this test started; its exit status.
    static std::optional<int> exitOf(pid_t pid) {
        int status = 0;
        if (!waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(20)))
            return std::nullopt;
        return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
    }

    std::string At(const std::string& relative) const { return (root_ / relative).string(); }
    fs::path bundle() const { return root_ / "prefix/lib/orvel/Sweeptor.app"; }
    fs::path log() const { return root_ / "sweeptor.log"; }

    orvel::test::TempFolder root_{"sweeptor-screen"};
    pid_t pid_ = -1;
    static inline std::optional<orvel::test::WindowManager> windowManager_;
};

TEST_F(SweeptorOnScreen, TicksWithTheMouseTabToStartAndARunToItsEnd) {
    start("en");
    const auto shown = windows(1);
    ASSERT_EQ(shown.size(), 1u) << orvel::test::fileText(log());
    const unsigned long main = shown[0];
    EXPECT_NE(title(main).find("Sweeptor"), std::string::npos);
    // Tick the first two rows, untick the second: only the first module goes.
    clickAt(main, kCheckX, kFirstRowY);
    clickAt(main, kCheckX, kFirstRowY + kRowHeight);
    clickAt(main, kCheckX, kFirstRowY + kRowHeight);
    support::xdotool({"mousemove", "--window", std::to_string(main), "240", "10"});
    screenshot(main, "sweeptor-en.png");
    // Tab goes on from the list to Uninstall, which Return presses as the window's default button.
    key(main, "Tab");
    key(main, "Return");
    ASSERT_TRUE(waitFor([&] { return fs::exists(At("receipts/Lumetra.ovuninst/LOG.txt")); },
                        std::chrono::seconds(20)))
        << orvel::test::fileText(log());
    // The end shows (the progress panel again, a window of its own) a second after the full bar.
    ASSERT_TRUE(waitFor([&] {
        return orvel::test::fileText(log()).find("the uninstallation has ended") != std::string::npos;
    }));
    const auto now = windows(2);
    ASSERT_EQ(now.size(), 2u) << orvel::test::fileText(log());
    const unsigned long panel = now[0] == main ? now[1] : now[0];
    screenshot(panel, "sweeptor-end-en.png");
    clickAt(panel, kQuitX, kQuitY);
    EXPECT_EQ(exitStatus(), 0) << orvel::test::fileText(log());
    EXPECT_EQ(orvel::test::fileText(At("receipts/Lumetra.ovuninst/LOG.txt")),
              "Removed\t" + At("installed/Lumetra.txt") + "\n");
    EXPECT_FALSE(fs::exists(At("installed/Lumetra.txt")));
    EXPECT_TRUE(fs::exists(At("installed/Nimbrel.txt")));
    EXPECT_TRUE(fs::exists(At("Uninstall/Nimbrel.ovuninst/DATA.plist")));
}

TEST_F(SweeptorOnScreen, SpeaksGermanAndAsksBeforeASingleModule) {
    start("de");
    const auto shown = windows(1);
    ASSERT_EQ(shown.size(), 1u) << orvel::test::fileText(log());
    clickAt(shown[0], kCheckX, kFirstRowY + 2 * kRowHeight);
    support::xdotool({"mousemove", "--window", std::to_string(shown[0]), "240", "10"});
    screenshot(shown[0], "sweeptor-de.png");
    kill(pid_, SIGTERM);
    exitStatus();

    start("de", {At("Uninstall/Nimbrel.ovuninst")});
    const auto alert = windows(1);
    ASSERT_EQ(alert.size(), 1u) << orvel::test::fileText(log());
    screenshot(alert[0], "sweeptor-confirm-de.png");
    key(alert[0], "Escape");
    EXPECT_EQ(exitStatus(), 1) << orvel::test::fileText(log());
    EXPECT_TRUE(fs::exists(At("installed/Nimbrel.txt")));
}

// The list shows the focus it opens with by a ring round it (no row is chosen at first), which
// leaves it for Uninstall with Tab; Escape closes the window as its close button does.
TEST_F(SweeptorOnScreen, TheListShowsItsFocusAndEscapeClosesTheWindow) {
    start("en");
    const auto shown = windows(1);
    ASSERT_EQ(shown.size(), 1u) << orvel::test::fileText(log());
    const unsigned long main = shown[0];
    support::xdotool({"windowactivate", "--sync", std::to_string(main)});
    support::xdotool({"mousemove", "--window", std::to_string(main), "240", "10"});
    for (const char* name : {"Down", "space"}) key(main, name);  // a tick: Uninstall takes the keys
    const orvel::ui::Image opened = support::screenArea(main);
    key(main, "Tab");
    // The list's scroll view (Sweeptor.interface): its ring goes with the focus.
    const orvel::ui::Rect list{20, 60, 440, 198};
    int ring = 0;
    EXPECT_TRUE(waitFor([&] {
        ring = support::ringPixels(opened, support::screenArea(main), list);
        return ring >= 2 * (440 + 198);
    })) << ring;
    ASSERT_TRUE(opened.savePng(support::screensDir() / "sweeptor-list-focus-en.png"));
    key(main, "Escape");
    EXPECT_EQ(exitStatus(), 1) << orvel::test::fileText(log());
}

// A screen reader reads the module list: its rows by their names, their count, and the row the
// keyboard chooses as the selected and focused one.
TEST_F(SweeptorOnScreen, AScreenReaderReadsTheModulesAndTheChosenOne) {
    support::ScreenReaderBus bus;
    start("en", {}, &bus);
    const auto shown = windows(1);
    ASSERT_EQ(shown.size(), 1u) << orvel::test::fileText(log());
    AtspiAccessible* application = bus.applicationOf(pid_);
    ASSERT_NE(application, nullptr) << fate() << orvel::test::fileText(log());
    AtspiAccessible* list = support::firstOfRole(application, "list");
    ASSERT_NE(list, nullptr);
    support::ListRead read = support::readList(list);
    EXPECT_EQ(read.count, 3);
    EXPECT_EQ(read.rows, (std::vector<support::Found>{{"list item", "Lumetra", true},
                                                      {"list item", "Nimbrel", true},
                                                      {"list item", "Orvel Quillon 2", true}}));
    EXPECT_EQ(read.selection, std::vector<std::string>{});
    key(shown[0], "Down");
    EXPECT_TRUE(waitFor([&] {
        read = support::readList(list);
        return read.selection == std::vector<std::string>{"Lumetra"};
    })) << read.selection.size();
    EXPECT_EQ(read.markedSelected, std::vector<std::string>{"Lumetra"});
    EXPECT_EQ(read.focused, "Lumetra");
    g_object_unref(list);
    g_object_unref(application);
    kill(pid_, SIGTERM);
    exitStatus();
}

// The list by the keyboard alone: the language, the keys that start the run once the ticks are
// made, the key that quits on the end panel.
struct ListKeys {
    const char* language;
    std::vector<std::string> start;
    const char* quit;
};

void PrintTo(const ListKeys& keys, std::ostream* out) { *out << keys.language; }

class SweeptorListKeys : public SweeptorOnScreen, public ::testing::WithParamInterface<ListKeys> {};

// The list opens with the focus in it: Down chooses the first row and Space ticks it, End and Space
// tick the last and Space again unticks it; Tab goes on to Uninstall and Shift+Tab back; Uninstall
// is pressed by Space, or by Return wherever the focus is. The end panel's Quit is pressed by
// Space, or by Escape as the panel's cancel.
TEST_P(SweeptorListKeys, TickStartAndQuit) {
    const ListKeys& c = GetParam();
    start(c.language);
    const auto shown = windows(1);
    ASSERT_EQ(shown.size(), 1u) << fate() << orvel::test::fileText(log());
    const unsigned long main = shown[0];
    for (const char* name : {"Down", "space", "End", "space", "space"}) key(main, name);
    screenshot(main, std::string("sweeptor-keys-") + c.language + ".png");
    for (const auto& name : c.start) key(main, name);
    ASSERT_TRUE(waitFor([&] {
        return orvel::test::fileText(log()).find("the uninstallation has ended") != std::string::npos;
    })) << orvel::test::fileText(log());
    const auto now = windows(2);
    ASSERT_EQ(now.size(), 2u) << orvel::test::fileText(log());
    const unsigned long panel = now[0] == main ? now[1] : now[0];
    screenshot(panel, std::string("sweeptor-keys-end-") + c.language + ".png");
    key(panel, c.quit);
    EXPECT_EQ(exitStatus(), 0) << orvel::test::fileText(log());
    EXPECT_FALSE(fs::exists(At("installed/Lumetra.txt")));
    EXPECT_TRUE(fs::exists(At("installed/Nimbrel.txt")));
    EXPECT_TRUE(fs::exists(At("installed/Orvel Quillon 2.txt")));
}

INSTANTIATE_TEST_SUITE_P(Sweeptor, SweeptorListKeys,
                         ::testing::Values(ListKeys{"en", {"Tab", "shift+Tab", "Tab", "space"}, "Escape"},
                                           ListKeys{"de", {"Return"}, "space"}),
                         [](const auto& info) { return std::string(info.param.language); });

// The question before a single module by the keyboard alone: the language, the keys, whether they
// answer "Yes".
struct QuestionKeys {
    const char* language;
    std::vector<std::string> keys;
    bool yes;
};

void PrintTo(const QuestionKeys& keys, std::ostream* out) {
    *out << keys.language;
    for (const auto& key : keys.keys) *out << ' ' << key;
}

class SweeptorQuestionKeys : public SweeptorOnScreen, public ::testing::WithParamInterface<QuestionKeys> {};

// It opens with the focus on its first button in reading order ("No"), Tab and Shift+Tab go round,
// Space presses the focused button, Return "Yes" and Escape "No" wherever the focus is. "Yes"
// removes the module, and Space on the end panel's Quit ends the run.
TEST_P(SweeptorQuestionKeys, AnswerIt) {
    const QuestionKeys& c = GetParam();
    start(c.language, {At("Uninstall/Nimbrel.ovuninst")});
    const auto alert = windows(1);
    ASSERT_EQ(alert.size(), 1u) << fate() << orvel::test::fileText(log());
    for (const auto& name : c.keys) key(alert[0], name);
    if (c.yes) {
        ASSERT_TRUE(waitFor([&] {
            return orvel::test::fileText(log()).find("the uninstallation has ended") != std::string::npos;
        })) << orvel::test::fileText(log());
        const auto panel = windows(1);
        ASSERT_EQ(panel.size(), 1u) << orvel::test::fileText(log());
        key(panel[0], "space");
    }
    EXPECT_EQ(exitStatus(), c.yes ? 0 : 1) << orvel::test::fileText(log());
    EXPECT_EQ(fs::exists(At("installed/Nimbrel.txt")), !c.yes);
}

std::vector<QuestionKeys> questionCases() {
    std::vector<QuestionKeys> cases;
    for (const char* language : {"en", "de"}) {
        cases.insert(cases.end(), {{language, {"space"}, false},
                                   {language, {"Tab", "space"}, true},
                                   {language, {"shift+Tab", "space"}, true},
                                   {language, {"Tab", "Tab", "space"}, false},
                                   {language, {"Tab", "Escape"}, false},
                                   {language, {"Return"}, true}});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sweeptor, SweeptorQuestionKeys, ::testing::ValuesIn(questionCases()),
                         [](const auto& info) {
                             std::string name = info.param.language;
                             for (const auto& key : info.param.keys)
                                 for (const char ch : key)
                                     if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                             return name;
                         });

// The panel shown while programs quit, by the keyboard in both languages: a program of the ticked
// product that ignores SIGTERM keeps it up (Sweeptor waits an hour before it asks about it); Escape
// presses its Stop and the list is back with the tick kept, where Space on Uninstall shows the
// panel again.
TEST_F(SweeptorOnScreen, EscapeOnThePanelWhileProgramsQuitGoesBackToTheList) {
    const fs::path contents = bundle() / "Contents";
    root_.file(contents / "Info.plist",
               "<plist><dict><key>CFBundleExecutable</key><string>Sweeptor</string>"
               "<key>CFBundleIdentifier</key><string>com.orvel.Sweeptor</string>"
               "<key>OvNeedAuthorization</key><true/>"
               "<key>OvAppTerminateWaitTime</key><integer>3600</integer></dict></plist>");
    // An identifier of this test alone, for a bundle whose program is a copy of bash.
    const std::string identifier = "com.orvel.Stubborn." + root_.path().filename().string();
    const fs::path stubborn = root_.folder("prefix/lib/orvel/Stubborn.app/Contents/MacOS");
    root_.file(stubborn.parent_path() / "Info.plist",
               "<plist><dict><key>CFBundleExecutable</key><string>Stubborn</string>"
               "<key>CFBundleIdentifier</key><string>" +
                   identifier + "</string></dict></plist>");
    fs::copy_file("/bin/bash", stubborn / "Stubborn");
    orvel::SpawnRequest running;
    running.program = (stubborn / "Stubborn").string();
    running.arguments = {"-c", "trap '' TERM; while :; do sleep 0.1; done"};
    running.endsWithStarter = true;
    const pid_t program = orvel::spawnProcess(running);
    ASSERT_GT(program, 0);
    const fs::path module = At("Uninstall/Lumetra.ovuninst");
    auto data = orvel::readPlistFile(module / "DATA.plist");
    data.value->asDictionary()->insert_or_assign(
        "TerminateProcesses", orvel::Value(orvel::Value::Array{orvel::Value(
                                  orvel::Value::Dictionary{{"AppIdentifier", orvel::Value(identifier)}})}));
    ASSERT_TRUE(orvel::writePlistFile(module / "DATA.plist", *data.value));

    for (const char* language : {"en", "de"}) {
        SCOPED_TRACE(language);
        start(language);
        const auto shown = windows(1);
        ASSERT_EQ(shown.size(), 1u) << fate() << orvel::test::fileText(log());
        const unsigned long main = shown[0];
        for (const char* name : {"Down", "space", "Tab", "space"}) key(main, name);
        auto now = windows(2);
        ASSERT_EQ(now.size(), 2u) << orvel::test::fileText(log());
        const unsigned long panel = now[0] == main ? now[1] : now[0];
        screenshot(panel, std::string("sweeptor-keys-terminate-") + language + ".png");
        key(panel, "Escape");
        ASSERT_EQ(windows(1).size(), 1u) << "the list is back";
        key(main, "space");  // the focus is still on Uninstall, and the tick is kept
        now = windows(2);
        ASSERT_EQ(now.size(), 2u) << orvel::test::fileText(log());
        key(now[0] == main ? now[1] : now[0], "Escape");
        ASSERT_EQ(windows(1).size(), 1u);
        kill(pid_, SIGTERM);
        exitStatus();
        EXPECT_TRUE(fs::exists(At("installed/Lumetra.txt")));
    }
    kill(program, SIGKILL);
    orvel::waitForExit(program);
}

// A user's second start against the root run: the root run cannot answer another user, so the
// user's own start shows the alert (and ends with 1).
TEST_F(SweeptorOnScreen, AUsersSecondStartShowsTheAlertItself) {
    start("en");
    ASSERT_EQ(windows(1).size(), 1u) << orvel::test::fileText(log());
    const orvel::test::ThrowawayAccount user("ovss");
    const pid_t second = startAsUser(user.account(), At("second.log"));
    const auto alert = windows(1, second);
    ASSERT_EQ(alert.size(), 1u) << orvel::test::fileText(At("second.log"));
    screenshot(alert[0], "sweeptor-second-start-en.png");
    key(alert[0], "Return");
    EXPECT_EQ(exitOf(second), 1);
    EXPECT_NE(orvel::test::fileText(At("second.log")).find("Uninstallation under way"), std::string::npos)
        << orvel::test::fileText(At("second.log"));
    EXPECT_TRUE(fs::exists(At("installed/Nimbrel.txt")));
}

// Without polkit (pkexec cannot reach an authority) a start from the desktop says why in a window,
// not only pkexec's line on a terminal nobody sees.
TEST_F(SweeptorOnScreen, WithoutPolkitAUsersStartSaysWhyInAWindow) {
    const orvel::test::ThrowawayAccount user("ovnp");
    test::WriteTool(root_.path(), "fake-pkexec",
                    "echo 'Error getting authority: Error initializing authority: Could not connect: No such "
                    "file or directory' >&2\nexit 127");
    const std::string inner = "mount --bind " + At("fake-pkexec") + " /usr/bin/pkexec && exec setpriv \"$@\"";
    const pid_t started =
        startAsUser(user.account(), At("user.log"), {"/usr/bin/unshare", "-m", "sh", "-c", inner, "sh"});
    const auto alert = windows(1, started);
    ASSERT_EQ(alert.size(), 1u) << orvel::test::fileText(At("user.log"));
    screenshot(alert[0], "sweeptor-no-polkit-en.png");
    key(alert[0], "Return");
    EXPECT_EQ(exitOf(started), 127);
    EXPECT_NE(orvel::test::fileText(At("user.log")).find("Administrator rights could not be had"),
              std::string::npos)
        << orvel::test::fileText(At("user.log"));
    EXPECT_TRUE(fs::exists(At("installed/Nimbrel.txt")));
}

// Every other refusal of pkexec ended a start from the menu in silence (a start without a terminal,
// where nobody sees pkexec's line): now each is said in a window, in our words.
TEST_F(SweeptorOnScreen, EveryRefusalOfPkexecIsSaidInAWindow) {
    const struct {
        const char* words;
        int status;
        const char* told;
        const char* screenshot;
    } cases[] = {
        {"Error creating textual authentication agent: Error opening current controlling terminal for the "
         "process (`/dev/tty'): No such device or address",
         127, "no authentication agent is running", "sweeptor-no-agent-en.png"},
        {"Error executing command as another user: Request dismissed", 126, "was dismissed", nullptr},
        {"Error executing command as another user: Not authorized", 127, "This account may not get", nullptr},
    };
    const orvel::test::ThrowawayAccount user("ovpr");
    const std::string inner = "mount --bind " + At("fake-pkexec") + " /usr/bin/pkexec && exec setpriv \"$@\"";
    for (const auto& c : cases) {
        root_.file("pkexec-words", std::string(c.words) + "\n");
        test::WriteTool(root_.path(), "fake-pkexec",
                        "cat " + At("pkexec-words") + " >&2\nexit " + std::to_string(c.status));
        const pid_t started =
            startAsUser(user.account(), At("user.log"), {"/usr/bin/unshare", "-m", "sh", "-c", inner, "sh"});
        const auto alert = windows(1, started);
        ASSERT_EQ(alert.size(), 1u) << c.words << "\n" << orvel::test::fileText(At("user.log"));
        if (c.screenshot) screenshot(alert[0], c.screenshot);
        key(alert[0], "Return");
        EXPECT_EQ(exitOf(started), c.status) << c.words;
        const std::string log = orvel::test::fileText(At("user.log"));
        EXPECT_NE(log.find(std::string("Sweeptor: Administrator rights could not be had. ")),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find(c.told), std::string::npos) << log;
    }
    EXPECT_TRUE(fs::exists(At("installed/Nimbrel.txt")));
}

}  // namespace
}  // namespace sweeptor
