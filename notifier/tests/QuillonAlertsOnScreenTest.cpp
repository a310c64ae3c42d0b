// The staged notifier's alerts on the test's X server, as a person started it without a usable
// settings file: each long message, naming the file to mend, is shown whole in a window as tall as
// it and titled with the program's name (a title bar would cut it), and Escape answers each.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fcntl.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FileText.h"
#include "PrivateDesktop.h"
#include "RunProgram.h"
#include "TempFolder.h"
#include "WaitFor.h"
#include "gtk_test_support.h"
#include "orvel/paths.h"
#include "orvel/plist.h"
#include "orvel/processes.h"
#include "orvel/unique_fd.h"

namespace {
namespace fs = std::filesystem;
namespace support = orvel::ui::gtk::support;

class QuillonAlertsOnScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() { windowManager_.emplace(); }
    static void TearDownTestSuite() { windowManager_.reset(); }
    QuillonAlertsOnScreen() { orvel::paths::setRoot(root()); }
    ~QuillonAlertsOnScreen() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            orvel::waitForExit(pid_);
        }
        orvel::paths::setRoot({});
    }
    // The messages name files below it, in paths longer than a line of the alert.
    fs::path root() const { return folder_.path(); }
    fs::path defaults() const {
        return orvel::paths::userFolders(geteuid())->preferences / "com.orvel.quillon2.plist";
    }
    fs::path log() const { return folder_.path() / "quillon.log"; }

    // This run's visible window, once there is one other than `previous`.
    unsigned long nextWindow(unsigned long previous) const {
        unsigned long found = 0;
        waitFor([&] {
            std::string output;
            orvel::test::runProgram({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)},
                                    &output);
            std::istringstream ids(output);
            found = 0;
            for (unsigned long id = 0; ids >> id;)
                if (id != previous) found = id;
            return found != 0;
        });
        return found;
    }
    static std::string title(unsigned long window) {
        std::string out;
        orvel::test::runProgram({"xdotool", "getwindowname", std::to_string(window)}, &out);
        return out;
    }

    orvel::test::TempFolder folder_{"quillon-alerts"};
    pid_t pid_ = -1;
    static inline std::optional<orvel::test::WindowManager> windowManager_;
};

TEST_F(QuillonAlertsOnScreen, TheDamagedSettingsAndTheMissingPortalAreToldWholeAndEscapeAnswers) {
    fs::create_directories(defaults().parent_path());
    std::ofstream(defaults()) << "<?xml version=\"1.0\"?><plist><dict><key>Portal URL</key><str";
    const orvel::UniqueFd out(::open(log().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    ASSERT_TRUE(out);
    orvel::SpawnRequest request{
        QUILLON_APP_PROGRAM, {"--root", root().string()}, orvel::ownEnvironment(), {}, {}};
    request.standardError = out.get();
    request.endsWithStarter = true;
    pid_ = orvel::spawnProcess(request);

    const char* shots[] = {"quillon-alert-damaged-settings.png", "quillon-alert-no-portal.png"};
    unsigned long previous = 0;
    for (const char* shot : shots) {
        SCOPED_TRACE(shot);
        const unsigned long alert = nextWindow(previous);
        ASSERT_NE(alert, 0u) << orvel::test::fileText(log());
        EXPECT_EQ(title(alert), "Orvel Quillon 2\n");
        ASSERT_TRUE(waitFor([&] {
            const orvel::ui::Image onScreen = support::screenArea(alert);
            std::set<std::uint32_t> colours;
            for (int y = 0; y < onScreen.height(); ++y)
                for (int x = 0; x < onScreen.width(); ++x) colours.insert(support::rgb(onScreen.pixel(x, y)));
            return colours.size() > 8;
        })) << "the alert was never drawn";
        const orvel::ui::Image onScreen = support::screenArea(alert);
        EXPECT_TRUE(onScreen.savePng(support::screensDir() / shot));
        // Taller than an alert whose text fits beside its icon (126 points): every line of it is there.
        EXPECT_GT(onScreen.height(), 130) << "the window did not grow with its message";
        support::xdotool({"windowactivate", "--sync", std::to_string(alert)});
        support::xdotool({"key", "Escape"});
        previous = alert;
    }
    EXPECT_EQ(orvel::waitForExit(pid_), 0) << orvel::test::fileText(log());
    pid_ = -1;
    const std::string said = orvel::test::fileText(log());
    EXPECT_NE(said.find("The settings file " + defaults().string() + " could not be read"), std::string::npos)
        << said;
    EXPECT_NE(said.find("has no news portal to read"), std::string::npos) << said;
}

}  // namespace
