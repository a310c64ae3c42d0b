// The staged Helpdoor under a user's desktop settings of the test's own: mimeapps.list names a
// recording program as the default for text/html, so what Helpdoor opens is written down.
#include <gtest/gtest.h>
#include "TestPlaces.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>

#include <string>
#include <vector>

#include "FileText.h"
#include "HelpBook.h"
#include "TempFolder.h"
#include "WaitFor.h"
#include "orvel/processes.h"

namespace {

namespace fs = std::filesystem;

class HelpdoorTest : public ::testing::Test {
protected:
    HelpdoorTest() {
        folder_.file("config/mimeapps.list", "[Default Applications]\ntext/html=orvel-recorder.desktop\n");
        folder_.file("data/applications/orvel-recorder.desktop",
                     "[Desktop Entry]\nType=Application\nName=Recorder\nMimeType=text/html;\nExec=" +
                         (folder_.path() / "record").string() + " %f\n");
        folder_.file("record", "#!/bin/sh\necho \"$@\" >> '" + recorded().string() + "'\n");
        ::chmod((folder_.path() / "record").c_str(), 0755);
        // The program Helpdoor starts outlives it: this process adopts it, so that a run can wait
        // until it has ended and written all it records.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    ~HelpdoorTest() override { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    fs::path recorded() const { return folder_.path() / "recorded.txt"; }

    // Runs Helpdoor from the bundle under the language; its exit status and what it logged.
    int run(const fs::path& app, const std::string& lang, std::string* logged) {
        const fs::path log = folder_.path() / "helpdoor.log";
        const orvel::UniqueFd err(::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        orvel::SpawnRequest request;
        request.program = app / "Contents/MacOS/Helpdoor";
        request.environment = orvel::ownEnvironmentWith(
            {"HOME=" + folder_.path().string(), "XDG_CONFIG_HOME=" + (folder_.path() / "config").string(),
             "XDG_DATA_HOME=" + (folder_.path() / "data").string(), "XDG_DATA_DIRS=/usr/share",
             "LANG=" + lang, "LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "ORVEL_LOG=stderr",
             "DBUS_SESSION_BUS_ADDRESS=disabled:",
             // A copy's run path does not lead to the suite's libraries; the stage's do.
             "LD_LIBRARY_PATH=" + orvel::test::stageFolder() + "/lib"});
        request.standardError = err.get();
        const int status = orvel::waitForExit(orvel::spawnProcess(request));
        EXPECT_TRUE(waitFor(everythingStartedHasEnded));
        *logged = orvel::test::fileText(log);
        return status;
    }
    // Reaps the programs Helpdoor left behind; true once none is left.
    static bool everythingStartedHasEnded() {
        pid_t reaped = 0;
        while ((reaped = ::waitpid(-1, nullptr, WNOHANG)) > 0) {
        }
        return reaped < 0 && errno == ECHILD;
    }

    orvel::test::TempFolder folder_{"helpdoor"};
};

TEST_F(HelpdoorTest, OpensTheBookInTheUsersLanguageOnceAndQuits) {
    const fs::path book = fs::path(HELPDOOR_APP) / "Contents/Resources";
    const struct {
        const char* lang;
        fs::path page;
    } cases[] = {
        {"de_DE.UTF-8", book / "German.lproj/OrvelInstallerHelp/index.html"},
        {"en_GB.UTF-8", book / "English.lproj/OrvelInstallerHelp/index.html"},
        // No Japanese book: the development region's.
        {"ja_JP.UTF-8", book / "English.lproj/OrvelInstallerHelp/index.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        fs::remove(recorded());
        std::string logged;
        EXPECT_EQ(run(HELPDOOR_APP, c.lang, &logged), 0);
        EXPECT_NE(logged.find("[i] opened the help book [" + c.page.string() + "]"), std::string::npos)
            << logged;
        EXPECT_EQ(orvel::test::fileText(recorded()), c.page.string() + "\n");
    }
}

TEST_F(HelpdoorTest, WithoutABookItLogsAndQuits) {
    const fs::path app = folder_.path() / "Helpdoor.app";
    fs::copy(HELPDOOR_APP, app, fs::copy_options::recursive);
    fs::remove_all(app / "Contents/Resources");
    std::string logged;
    EXPECT_EQ(run(app, "de_DE.UTF-8", &logged), 0);
    EXPECT_NE(logged.find("[?] no help book in [" + app.string() + "]"), std::string::npos) << logged;
    EXPECT_FALSE(fs::exists(recorded()));
}

TEST_F(HelpdoorTest, ABookNameThatLeavesTheResourcesIsNoBook) {
    const fs::path app = folder_.path() / "Helpdoor.app";
    fs::copy(HELPDOOR_APP, app, fs::copy_options::recursive);
    folder_.file("Helpdoor.app/Contents/Resources/English.lproj/index.html", "<p>outside the book</p>");
    for (const char* name : {"..", "../English.lproj", ""}) {
        folder_.file("Helpdoor.app/Contents/Info.plist",
                     std::string("<plist><dict><key>CFBundleDevelopmentRegion</key><string>English</string>"
                                 "<key>CFBundleHelpBookName</key><string>") +
                         name + "</string></dict></plist>");
        const std::vector<std::string> languages{"en"};
        EXPECT_EQ(insttools::helpBookIndex(*orvel::Bundle::open(app), languages), std::nullopt) << name;
    }
}

}  // namespace
