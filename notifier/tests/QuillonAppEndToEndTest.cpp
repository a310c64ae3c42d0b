// The staged notifier as a person starts it: one per user, a second start hands over and ends,
// SIGTERM ends it through its termination path (settings saved), no portal means no notifier.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include "FileText.h"
#include "RunningBelow.h"
#include "TempFolder.h"
#include "ThrowawayAccount.h"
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

// What the program writes on standard output or standard error, and its exit status.
struct Ended {
    int status = -1;
    std::string output;
};

// Into a file rather than a pipe: a notifier the program starts keeps its error output open.
Ended RunCapturing(orvel::SpawnRequest request, bool errorOutput) {
    char name[] = "/tmp/quillon-output-XXXXXX";
    const int file = mkstemp(name);
    if (file < 0) return {};
    unlink(name);
    (errorOutput ? request.standardError : request.standardOutput) = file;
    Ended ended;
    ended.status = orvel::waitForExit(orvel::spawnProcess(request));
    char chunk[4096];
    for (ssize_t n; (n = pread(file, chunk, sizeof chunk, off_t(ended.output.size()))) > 0;)
        ended.output.append(chunk, std::size_t(n));
    close(file);
    return ended;
}

TEST_F(QuillonAppEndToEnd, WithoutAPortalItEndsAtOnceAndSaysWhy) {
    const Ended ended = RunCapturing(start(), true);
    EXPECT_EQ(ended.status, 0);
    EXPECT_NE(ended.output.find("Orvel Quillon 2: Orvel Quillon 2 has no news portal to read"),
              std::string::npos)
        << ended.output;
    EXPECT_FALSE(fs::exists(socket()));
}

// The settings file cut in half: the notifier says which file it was and where it went, and the
// damaged file stays as it was beside the new one the run writes.
TEST_F(QuillonAppEndToEnd, ADamagedSettingsFileIsKeptAndNamed) {
    setPortal();
    const std::string whole = orvel::test::fileText(defaults());
    const std::string half = whole.substr(0, whole.size() / 2);
    std::ofstream(defaults(), std::ios::trunc) << half;
    const Ended ended = RunCapturing(start(), true);
    EXPECT_EQ(ended.status, 0);
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(defaults().parent_path()))
        if (entry.path().filename().string().starts_with("com.orvel.quillon2.plist.damaged-"))
            kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u) << ended.output;
    EXPECT_EQ(orvel::test::fileText(kept[0]), half);
    EXPECT_NE(ended.output.find("Orvel Quillon 2: The settings file " + defaults().string() +
                                " could not be read, so Orvel Quillon 2 goes on with its default settings. "
                                "The damaged file is kept as " +
                                kept[0].string() + "."),
              std::string::npos)
        << ended.output;
}

TEST_F(QuillonAppEndToEnd, HelpTellsHowToUseItAndStartsNothing) {
    auto request = start();
    request.arguments = {"--help"};
    const Ended ended = RunCapturing(request, false);
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.output.rfind("usage: Orvel Quillon 2 [--root FOLDER]\n", 0), 0u) << ended.output;
    EXPECT_NE(ended.output.find("Portal URL"), std::string::npos);
    EXPECT_FALSE(fs::exists(socket()));
}

// A user whose session has no runtime folder (no logind): the menu's command, LaunchQuillon
// -User, still brings the notifier up, its launch file and socket in a private folder of the
// user's own in /tmp.
TEST_F(QuillonAppEndToEnd, AUserWithoutARuntimeFolderStartsItFromTheMenu) {
    const std::string home = "/home/quillon-no-runtime";
    orvel::test::ThrowawayAccount person("qnrt", home);
    const uid_t uid = person.account().uid;
    const fs::path root = root_.path();
    // The test root as the system lays it out: /run/user is root's, /tmp is everybody's.
    fs::create_directories(root / "run/user");
    fs::create_directories(root / "tmp");
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(chmod((root / "tmp").c_str(), 01777), 0);
    const fs::path config = root / home.substr(1) / ".config";
    fs::create_directories(config);
    ASSERT_TRUE(orvel::writePlistFile(
        config / "com.orvel.quillon2.plist",
        orvel::Value::Dictionary{{"Portal URL", std::string("http://127.0.0.1:9/portal.opml")}}));
    for (fs::path part = config; part != root; part = part.parent_path())
        ASSERT_EQ(chown(part.c_str(), uid, person.account().gid), 0);
    ASSERT_EQ(chown((config / "com.orvel.quillon2.plist").c_str(), uid, person.account().gid), 0);

    const fs::path launcher =
        fs::path(QUILLON_APP_PROGRAM).parent_path().parent_path() / "SharedSupport" / "LaunchQuillon";
    orvel::SpawnRequest request{
        launcher,
        {"--root", root.string(), "-User"},
        orvel::ownEnvironmentWith({"HOME=" + home}, {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR",
                                                     "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}),
        person.account(),
        {}};
    const Ended ended = RunCapturing(request, true);
    EXPECT_EQ(ended.status, 0);
    const fs::path folder = root / "tmp" / ("orvel-" + std::to_string(uid));
    const auto running = [&] { return orvel::findProcesses(QUILLON_APP_PROGRAM, uid); };
    const auto notifiers = running();
    for (const auto& process : notifiers) kill(process.pid, SIGTERM);
    EXPECT_EQ(notifiers.size(), 1u) << ended.output;
    struct stat status {};
    ASSERT_EQ(lstat(folder.c_str(), &status), 0) << ended.output;
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_uid, uid);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_TRUE(waitFor([&] { return running().empty(); })) << "a SIGTERM right after its start ends it";
    for (const auto& process : running()) kill(process.pid, SIGKILL);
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
