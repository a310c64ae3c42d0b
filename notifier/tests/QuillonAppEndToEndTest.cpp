// The staged notifier as a person starts it: one per user, a second start hands over and ends,
// SIGTERM ends it through its termination path (settings saved), no portal means no notifier.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>

#include "RunningBelow.h"
#include "TempFolder.h"
#include "WaitFor.h"
#include "orvel/local_messages.h"
#include "orvel/paths.h"
#include "orvel/plist.h"
#include "orvel/processes.h"

namespace {
namespace fs = std::filesystem;

class QuillonAppEndToEnd : public ::testing::Test {
protected:
    QuillonAppEndToEnd() { orvel::paths::setRoot(root_.path()); }
    ~QuillonAppEndToEnd() override {
        if (first_ > 0) {
            kill(first_, SIGKILL);
            orvel::waitForExit(first_);
        }
        orvel::paths::setRoot({});
    }
    fs::path defaults() const {
        return orvel::paths::userFolders(geteuid())->preferences / "com.orvel.quillon2.plist";
    }
    fs::path socket() const { return orvel::localMessageAddress("Orvel Quillon 2", geteuid()); }
    void setPortal() {
        fs::create_directories(defaults().parent_path());
        // Nothing listens there: the load fails and the window stays, which is all this test needs.
        ASSERT_TRUE(orvel::writePlistFile(
            defaults(),
            orvel::Value::Dictionary{{"Portal URL", std::string("http://127.0.0.1:9/portal.opml")}}));
    }
    orvel::SpawnRequest start() const {
        orvel::SpawnRequest request{QUILLON_APP_PROGRAM,
                                    {"--root", root_.path().string()},
                                    orvel::ownEnvironmentWith({}, {"DISPLAY", "WAYLAND_DISPLAY"}),
                                    {},
                                    {}};
        request.endsWithStarter = true;  // gone with a killed test, not left serving
        return request;
    }

    orvel::test::TempFolder root_{"quillon-app"};
    pid_t first_ = 0;
};

TEST_F(QuillonAppEndToEnd, WithoutAPortalItEndsAtOnce) {
    EXPECT_EQ(orvel::runProcess(start()), 0);
    EXPECT_FALSE(fs::exists(socket()));
}

TEST_F(QuillonAppEndToEnd, OnePerUserASecondStartHandsOverAndSigtermSavesTheSettings) {
    setPortal();
    first_ = orvel::spawnProcess(start());
    ASSERT_TRUE(waitFor([&] { return fs::exists(socket()); }));
    EXPECT_EQ(orvel::runProcess(start()), 0);  // the second hands over and ends
    EXPECT_EQ(orvel::test::runningBelow(QUILLON_APP_PROGRAM, root_.path()).size(), 1u);

    kill(first_, SIGTERM);
    EXPECT_EQ(orvel::waitForExit(first_), 0);
    first_ = 0;
    const auto saved = orvel::readPlistFile(defaults());
    ASSERT_TRUE(saved) << saved.error;
    EXPECT_TRUE(saved.value->find("Preferences")) << "the settings were not saved at termination";
    EXPECT_FALSE(fs::exists(socket()));
}

}  // namespace
