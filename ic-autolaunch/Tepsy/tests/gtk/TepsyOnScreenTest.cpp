// The staged Tepsy on the tests' private X server, answered by xdotool as a person would: the
// installer's file holds the answer afterwards. Screenshots of the question and of the one-button
// message, in English and German, go to build/screens.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <sstream>

#include <gtest/gtest.h>

#include "RunProgram.h"
#include "TepsyCopy.h"
#include "WaitFor.h"
#include "gtk_test_support.h"
#include "orvel/processes.h"

namespace {

namespace support = orvel::ui::gtk::support;
using orvel::Value;

// Tepsy -confirm from a copy, ended with the test at the latest.
class RunningTepsy {
public:
    explicit RunningTepsy(const tepsy::test::TepsyCopy& copy, std::vector<std::string> environment = {}) {
        orvel::SpawnRequest request;
        request.program = copy.program();
        request.arguments = {"-confirm"};
        environment.insert(environment.end(), {copy.libraryPath(), "ORVEL_LOG=stderr"});
        request.environment = orvel::ownEnvironmentWith(environment);
        request.endsWithStarter = true;
        pid_ = orvel::spawnProcess(request);
    }
    ~RunningTepsy() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Its shown window, once the toolkit has mapped it.
    std::optional<unsigned long> window() const {
        std::string output;
        orvel::test::runProgram({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)},
                                &output);
        std::istringstream found(output);
        unsigned long id = 0;
        if (found >> id) return id;
        return std::nullopt;
    }
    // Its exit status once it ended within the deadline.
    std::optional<int> waitForEnd() {
        int status = 0;
        if (!waitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; })) return std::nullopt;
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
};

// Dark pixels: the texts and the buttons' captions once drawn.
int darkPixels(const orvel::ui::Image& shot) {
    int dark = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if ((shot.pixel(x, y) & 0xff) < 80 && ((shot.pixel(x, y) >> 8) & 0xff) < 80) ++dark;
    return dark;
}

// Run as root (as installers run it), Tepsy's toolkit loads no module the caller's environment names.
TEST(TepsyOnScreen, AsRootLoadsNoModuleOfTheCallers) {
    if (::geteuid() != 0) GTEST_SKIP() << "the toolkit takes modules from the environment of root only";
    const tepsy::test::TepsyCopy copy;
    copy.writeInstallerPreferences({}, 0644);
    const auto mark = copy.folder() / "loaded";
    RunningTepsy tepsy(copy, {"GTK_MODULES=" CODE_PROBE, "GTK3_MODULES=" CODE_PROBE,
                              "ORVEL_CODE_PROBE_MARK=" + mark.string()});
    ASSERT_TRUE(waitFor([&] { return tepsy.window().has_value(); }));
    EXPECT_FALSE(std::filesystem::exists(mark));
}

TEST(TepsyOnScreen, XdotoolAnswersTheStagedTepsy) {
    // By the keyboard alone: the window opens with the focus on its first button in reading order
    // ("No"), Tab and Shift+Tab go round the buttons, Space presses the focused one, Return the
    // default ("Yes") and Escape "No" wherever the focus is. The message that the system lacks the
    // setting has one button, which every way of pressing ends it with.
    const struct {
        bool available;
        std::vector<std::string> keys;
        bool enable;
        const char* shot;  // the first case of each window shoots it
    } cases[] = {
        {true, {"Return"}, true, "tepsy-question"},
        {true, {"Escape"}, false, nullptr},
        {true, {"space"}, false, nullptr},
        {true, {"Tab", "space"}, true, nullptr},
        {true, {"Tab", "Tab", "space"}, false, nullptr},
        {true, {"shift+Tab", "space"}, true, nullptr},
        {true, {"Tab", "Escape"}, false, nullptr},
        {false, {"Return"}, false, "tepsy-unavailable"},
        {false, {"Tab", "space"}, false, nullptr},
    };
    for (const char* lproj : {"English", "German"}) {
        for (const auto& c : cases) {
            std::string keys;
            for (const auto& key : c.keys) keys += key + " ";
            SCOPED_TRACE(std::string(lproj) + (c.available ? " question: " : " message: ") + keys);
            const tepsy::test::TepsyCopy copy;
            copy.writeInstallerPreferences({{"InstallerLproj", Value(lproj)}}, 0644);
            if (!c.available) copy.makeUnavailable();
            RunningTepsy tepsy(copy);
            std::optional<unsigned long> window;
            ASSERT_TRUE(waitFor([&] { return (window = tepsy.window()).has_value(); }));
            // Drawn once the screen shows its texts and stays the same.
            std::optional<orvel::ui::Image> shot;
            ASSERT_TRUE(waitFor([&] {
                auto now = support::screenArea(*window);
                const bool settled = shot && darkPixels(now) > 200 &&
                                     orvel::ui::compareImages(*shot, now, 0).pixelsOverTolerance == 0;
                shot = std::move(now);
                return settled;
            }));
            if (c.shot) {
                EXPECT_TRUE(shot->savePng(support::screensDir() /
                                          (c.shot + std::string(lproj[0] == 'E' ? "-en.png" : "-de.png"))));
            }

            orvel::test::runProgram({"xdotool", "windowfocus", "--sync", std::to_string(*window)});
            for (const auto& key : c.keys)
                orvel::test::runProgram({"xdotool", "key", "--clearmodifiers", key});
            const auto status = tepsy.waitForEnd();
            ASSERT_TRUE(status);
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
            EXPECT_EQ(copy.installerValue("TPYTransferIsAvailable"), Value(c.available));
            EXPECT_EQ(copy.installerValue("TPYEnableAutoLaunch"), Value(c.enable));
        }
    }
}

}  // namespace
