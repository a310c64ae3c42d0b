// The staged Alerion on the tests' private X server with a window manager, started as an
// installer's script starts it and answered with xdotool: the exit status is the button pressed,
// the panel asks to stay above other windows and is centred; the keyboard alone answers it;
// screenshots in three languages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "FileText.h"
#include "PrivateDesktop.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "WaitFor.h"
#include "gtk_test_support.h"
#include "orvel/processes.h"
#include "orvel/unique_fd.h"

namespace support = orvel::ui::gtk::support;

namespace {

// The panel's layout (Alerion.interface): buttons 16 from the bottom, 20 from the right, 100 wide
// for short English captions, 12 apart, 32 high.
constexpr int kBottomMargin = 16, kRightMargin = 20, kButtonWidth = 100, kButtonSpace = 12,
              kButtonHeight = 32;

class AlerionOnScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() { windowManager_.emplace(); }
    static void TearDownTestSuite() { windowManager_.reset(); }
    ~AlerionOnScreen() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Starts the staged Alerion with the arguments; its log goes to a file.
    void start(const std::vector<std::string>& arguments, std::vector<std::string> environment = {}) {
        const orvel::UniqueFd out(::open(log().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        ASSERT_TRUE(out);
        orvel::SpawnRequest request;
        request.program = std::string(ALERION_APP) + "/Contents/MacOS/Alerion";
        request.arguments = arguments;
        environment.push_back("ORVEL_LOG=stderr");
        request.environment = orvel::ownEnvironmentWith(environment);
        request.standardError = out.get();
        request.endsWithStarter = true;
        pid_ = orvel::spawnProcess(request);
    }
    // The panel's X window once it is on the screen.
    std::optional<unsigned long> panelWindow() const {
        std::optional<unsigned long> found;
        waitFor([&] {
            std::string output;
            orvel::test::runProgram({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)},
                                    &output);
            std::istringstream ids(output);
            unsigned long id = 0;
            if (ids >> id) found = id;
            return found.has_value();
        });
        return found;
    }
    static std::string x(const std::string& command, unsigned long window) {
        std::string out;
        orvel::test::runProgram({command, "-id", std::to_string(window)}, &out);
        return out;
    }
    // The exit status once Alerion ended, or nothing.
    std::optional<int> exitStatus() {
        int status = 0;
        if (!waitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; })) return std::nullopt;
        pid_ = -1;
        return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
    }
    // What the screen shows of the window, saved among the screenshots.
    static void screenshot(unsigned long window, const std::string& name) {
        const std::string info = x("xwininfo", window);
        GdkPixbuf* shot = gdk_pixbuf_get_from_window(
            gdk_get_default_root_window(), support::xwininfoValue(info, "Absolute upper-left X:"),
            support::xwininfoValue(info, "Absolute upper-left Y:"), support::xwininfoValue(info, "Width:"),
            support::xwininfoValue(info, "Height:"));
        ASSERT_NE(shot, nullptr);
        EXPECT_TRUE(gdk_pixbuf_save(shot, (support::screensDir() / name).c_str(), "png", nullptr, nullptr));
        g_object_unref(shot);
    }
    // A click in the default button (at least 100 wide at its place whatever its caption), or in
    // the other one where it lies beside a 100-wide default button.
    static void clickButton(unsigned long window, bool defaultButton) {
        const std::string info = x("xwininfo", window);
        const int right = support::xwininfoValue(info, "Width:") - kRightMargin -
                          (defaultButton ? 0 : kButtonWidth + kButtonSpace);
        const int middle = support::xwininfoValue(info, "Height:") - kBottomMargin - kButtonHeight / 2;
        support::xdotool({"mousemove", "--window", std::to_string(window),
                          std::to_string(right - kButtonWidth / 2), std::to_string(middle), "click", "1"});
    }
    std::filesystem::path log() const { return folder_.path() / "alerion.log"; }

    orvel::test::TempFolder folder_{"alerion-screen"};
    pid_t pid_ = -1;
    static inline std::optional<orvel::test::WindowManager> windowManager_;
};

TEST_F(AlerionOnScreen, TheButtonPressedIsTheExitStatus) {
    const struct {
        bool pressDefault;
        int status;
    } cases[] = {{false, 1}, {true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pressDefault ? "default" : "other");
        start({"-operation", "QuitRunningApplications", "-lproj", "English"});
        const auto window = panelWindow();
        ASSERT_TRUE(window) << orvel::test::fileText(log());
        // Managed by the window manager once it keeps the panel above the others.
        EXPECT_TRUE(
            waitFor([&] { return x("xprop", *window).find("_NET_WM_STATE_ABOVE") != std::string::npos; }));
        const std::string info = x("xwininfo", *window);
        std::string screen;
        orvel::test::runProgram({"xwininfo", "-root"}, &screen);
        const int left = support::xwininfoValue(info, "Absolute upper-left X:");
        const int top = support::xwininfoValue(info, "Absolute upper-left Y:");
        const int width = support::xwininfoValue(info, "Width:");
        const int height = support::xwininfoValue(info, "Height:");
        const int screenWidth = support::xwininfoValue(screen, "Width:");
        const int screenHeight = support::xwininfoValue(screen, "Height:");
        // Centred across; above the middle (a third of the free height above it, title bar included).
        EXPECT_LE(std::abs(left + width / 2 - screenWidth / 2), 2) << info;
        EXPECT_LT(top + height / 2, screenHeight / 2) << info;
        EXPECT_GT(top, 0) << info;
        if (!c.pressDefault) screenshot(*window, "alerion-en.png");
        clickButton(*window, c.pressDefault);
        EXPECT_EQ(exitStatus(), c.status) << orvel::test::fileText(log());
    }
}

TEST_F(AlerionOnScreen, SpeaksTheLanguageAskedFor) {
    const struct {
        const char* language;
        const char* title;  // the question, also in the window manager's title bar
    } cases[] = {{"German", "Laufende Programme beenden?"},
                 {"Japanese", "起動中のアプリケーションを終了しますか？"}};
    for (const auto& [language, title] : cases) {
        SCOPED_TRACE(language);
        start({"-lproj", language});
        const auto window = panelWindow();
        ASSERT_TRUE(window) << orvel::test::fileText(log());
        std::string name;
        orvel::test::runProgram({"xprop", "-id", std::to_string(*window), "_NET_WM_NAME"}, &name);
        EXPECT_NE(name.find(title), std::string::npos) << name;
        screenshot(*window,
                   std::string("alerion-") + (language == std::string("German") ? "de" : "ja") + ".png");
        clickButton(*window, true);
        EXPECT_EQ(exitStatus(), 0) << orvel::test::fileText(log());
    }
}

// The keyboard alone, in both languages: the panel opens with the focus on its first button in
// reading order (the alternate one), Tab and Shift+Tab go round the two buttons, Space presses the
// focused one, Return the default one and Escape the alternate one, whatever has the focus.
TEST_F(AlerionOnScreen, TheKeyboardAloneAnswers) {
    const struct {
        std::vector<std::string> keys;
        int status;
    } cases[] = {
        {{"space"}, 1},
        {{"Tab", "space"}, 0},
        {{"Tab", "Tab", "space"}, 1},
        {{"shift+Tab", "space"}, 0},
        {{"Tab", "shift+Tab", "space"}, 1},
        {{"Return"}, 0},
        {{"Tab", "Escape"}, 1},
    };
    for (const char* language : {"English", "German"}) {
        for (const auto& c : cases) {
            std::string keys;
            for (const auto& key : c.keys) keys += key + " ";
            SCOPED_TRACE(std::string(language) + ": " + keys);
            start({"-operation", "QuitRunningApplications", "-lproj", language});
            const auto window = panelWindow();
            ASSERT_TRUE(window) << orvel::test::fileText(log());
            ASSERT_TRUE(waitFor(
                [&] { return x("xprop", *window).find("_NET_WM_STATE_ABOVE") != std::string::npos; }));
            support::xdotool({"windowactivate", "--sync", std::to_string(*window)});
            // The keys that move the focus, then the one that answers; after a single Tab the
            // screenshot shows the focus on the default button.
            const bool shoot = c.keys == std::vector<std::string>{"Tab", "space"};
            const orvel::ui::Image before = support::screenArea(*window);
            std::vector<std::string> moves{"key", "--delay", "30"};
            moves.insert(moves.end(), c.keys.begin(), c.keys.end() - 1);
            if (moves.size() > 3) support::xdotool(moves);
            if (shoot) {
                EXPECT_TRUE(waitFor([&] {
                    return orvel::ui::compareImages(before, support::screenArea(*window), 0)
                               .pixelsOverTolerance > 0;
                })) << "the focus shows where it went";
                screenshot(*window,
                           std::string("alerion-keys-tab-") + (language[0] == 'E' ? "en" : "de") + ".png");
            }
            support::xdotool({"key", c.keys.back()});
            EXPECT_EQ(exitStatus(), c.status) << orvel::test::fileText(log());
        }
    }
}

// The one-button panel (the adapter's restart asked for) answers Escape with its only button.
TEST_F(AlerionOnScreen, EscapeAnswersAOneButtonPanel) {
    start({"-operation", "RestartAdapter", "-lproj", "English"});
    const auto window = panelWindow();
    ASSERT_TRUE(window) << orvel::test::fileText(log());
    ASSERT_TRUE(
        waitFor([&] { return x("xprop", *window).find("_NET_WM_STATE_ABOVE") != std::string::npos; }));
    support::xdotool({"windowactivate", "--sync", std::to_string(*window)});
    support::xdotool({"key", "Escape"});
    EXPECT_EQ(exitStatus(), 0) << orvel::test::fileText(log());
}

// Run as root (as installers run it), Alerion loads no code the caller's environment names.
TEST_F(AlerionOnScreen, AsRootLoadsNoModuleOfTheCallers) {
    if (::geteuid() != 0) GTEST_SKIP() << "the toolkit takes modules from the environment of root only";
    const auto mark = folder_ / "loaded";
    start({"-operation", "NoSuchOperation"},
          {"GTK_MODULES=" CODE_PROBE, "GTK3_MODULES=" CODE_PROBE, "ORVEL_CODE_PROBE_MARK=" + mark.string()});
    EXPECT_EQ(exitStatus(), 0) << orvel::test::fileText(log());
    EXPECT_FALSE(std::filesystem::exists(mark)) << orvel::test::fileText(log());
}

TEST_F(AlerionOnScreen, AnOperationThatIsNoAlertEndsAtOnceWithZero) {
    start({"-operation", "NoSuchOperation"});
    EXPECT_EQ(exitStatus(), 0);
    const std::string said = orvel::test::fileText(log());
    EXPECT_NE(said.find("<!> no such operation preference [NoSuchOperation]."), std::string::npos) << said;
    EXPECT_NE(said.find("<!> no such operation type [(null)]."), std::string::npos) << said;
}

}  // namespace
