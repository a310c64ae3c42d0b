// The staged Helpdoor on the tests' private X server under desktop settings that name no program
// for its book (no browser): it says so in an alert, which Return answers, and quits with 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <optional>
#include <sstream>
#include <string>

#include "FileText.h"
#include "PrivateDesktop.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "WaitFor.h"
#include "gtk_test_support.h"
#include "orvel/processes.h"
#include "orvel/unique_fd.h"

namespace {

namespace support = orvel::ui::gtk::support;

// The window manager is shared by the whole suite, while the folder and the child process belong
// to a single test.
class HelpdoorOnScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() { windowManager_.emplace(); }
    static void TearDownTestSuite() { windowManager_.reset(); }
    ~HelpdoorOnScreen() override {
        // A positive pid_ means a child still to be reaped. This also runs after an ASSERT has
        // left the test early, so no alert stays on the display for a later test. The sign
        // matters: kill with -1 would signal every process this one may signal.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    std::filesystem::path log() const { return folder_.path() / "helpdoor.log"; }

    orvel::test::TempFolder folder_{"helpdoor-screen"};
    pid_t pid_ = -1;
    // Optional, so that the window manager starts in SetUpTestSuite and not during static
    // initialization.
    static inline std::optional<orvel::test::WindowManager> windowManager_;
};

TEST_F(HelpdoorOnScreen, WithoutABrowserItSaysSoInAnAlert) {
    for (const char* lang : {"en_GB.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(lang);
        // O_TRUNC empties the log for each language, so the text checked below can't stem from the
        // round before.
        const orvel::UniqueFd err(::open(log().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        orvel::SpawnRequest request;
        request.program = std::string(HELPDOOR_APP) + "/Contents/MacOS/Helpdoor";
        // Desktop settings of no program at all: nothing handles the book's page.
        request.environment = orvel::ownEnvironmentWith(
            {"HOME=" + folder_.path().string(), "XDG_CONFIG_HOME=" + (folder_.path() / "config").string(),
             "XDG_DATA_HOME=" + (folder_.path() / "data").string(),
             "XDG_DATA_DIRS=" + (folder_.path() / "none").string(), "LANG=" + std::string(lang), "LANGUAGE=",
             "LC_ALL=", "LC_MESSAGES=", "ORVEL_LOG=stderr", "DBUS_SESSION_BUS_ADDRESS=disabled:"});
        request.standardError = err.get();
        request.endsWithStarter = true;
        pid_ = orvel::spawnProcess(request);
        std::optional<unsigned long> alert;
        EXPECT_TRUE(waitFor([&] {
            std::string output;
            orvel::test::runProgram({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)},
                                    &output);
            std::istringstream ids(output);
            unsigned long id = 0;
            // Until a window is visible the output holds no number, the extraction fails and the
            // search is repeated. Of several ids the first is taken.
            if (ids >> id) alert = id;
            return alert.has_value();
        })) << orvel::test::fileText(log());
        // Leaves the test before the empty optional would be dereferenced below.
        ASSERT_TRUE(alert);
        // The log can be read as soon as the alert is visible, because openHelpBook writes this
        // line before main builds the alert.
        EXPECT_NE(orvel::test::fileText(log()).find("[?] cannot open the help book"), std::string::npos)
            << orvel::test::fileText(log());
        // The first two characters of the locale name the picture: "de_DE.UTF-8" gives
        // helpdoor-no-browser-de.png.
        ASSERT_TRUE(support::screenArea(*alert).savePng(
            support::screensDir() / ("helpdoor-no-browser-" + std::string(lang, 2) + ".png")));
        // Waits until the alert is the active window, since the Return sent next goes to whichever
        // window has the focus.
        support::xdotool({"windowactivate", "--sync", std::to_string(*alert)});
        support::xdotool({"key", "Return"});
        // With WNOHANG waitpid returns 0 while Helpdoor runs, so the wait below polls. If it never
        // ends, status stays -1, which WIFEXITED rejects, and the last check fails as well.
        int status = -1;
        EXPECT_TRUE(waitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }));
        pid_ = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

}  // namespace
