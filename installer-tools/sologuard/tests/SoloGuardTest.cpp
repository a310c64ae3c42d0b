// sologuard run on the staged binary against installers that run while the test runs (their
// executables copies of sleep): which of them count, which paths -IgnorePath leaves alone, and on a
// private desktop the found one brought to the front.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "TestPlaces.h"

#include <gtest/gtest.h>

#include "LogLines.h"
#include "OtherInstaller.h"
#include "PrivateDesktop.h"
#include "RunProgram.h"
#include "StagedTool.h"
#include "TempFolder.h"
#include "ThrowawayAccount.h"
#include "WaitFor.h"
#include "orvel/plist.h"
#include "orvel/processes.h"

namespace {

namespace fs = std::filesystem;
using Outcome = orvel::test::Captured;

enum class Kind { Tallowin, TallowinNotIndependent, TallowinOtherCapitals, VISE, VISEOtherPlugIn };

// Installers laid out below a folder of the test's own, each started as its copied sleep and ended
// with the object.
class Installers {
public:
    // The bundle `relative` (a .app path below the folder) of the kind.
    fs::path make(const fs::path& relative, Kind kind) const {
        const fs::path bundle = folder_ / relative.string();
        const fs::path executable = bundle / "Contents/MacOS/Installer";
        fs::create_directories(executable.parent_path());
        fs::copy_file("/bin/sleep", executable);
        std::string identifier = "com.orvel.installer.Tallowin.test";
        if (kind == Kind::TallowinOtherCapitals) identifier = "com.orvel.installer.tallowin";
        if (kind == Kind::VISE || kind == Kind::VISEOtherPlugIn) identifier = "com.example.setup";
        writeInfo(bundle, identifier, "Installer");
        if (kind == Kind::Tallowin || kind == Kind::TallowinOtherCapitals)
            folder_.file(relative / "IsIndependent");
        if (kind == Kind::VISE || kind == Kind::VISEOtherPlugIn) {
            const fs::path plugIn = bundle / "Contents/PlugIns/Brindlex.bundle";
            writeInfo(plugIn,
                      kind == Kind::VISE ? "COM.Orvel.viseplugin.BRINDLEX" : "com.orvel.VISEPlugin.Other",
                      "Brindlex");
        }
        return bundle;
    }
    // Starts the bundle's executable (as `user` when given); its pid once /proc names the copy as
    // its program.
    pid_t start(const fs::path& bundle, const std::optional<orvel::UserAccount>& user = std::nullopt) {
        const fs::path program = bundle / "Contents/MacOS/Installer";
        pid_t pid = -1;
        if (user) {
            orvel::SpawnRequest request;
            request.program = program;
            request.arguments = {"600"};
            request.environment = orvel::ownEnvironment();
            request.user = user;
            request.endsWithStarter = true;
            pid = orvel::spawnProcess(request);
        } else {
            pid = orvel::test::startProgram({program.string(), "600"});
        }
        EXPECT_GT(pid, 0);
        EXPECT_TRUE(waitFor([&] {
            std::error_code ignored;
            return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ignored) == program;
        }));
        running_.push_back(pid);
        return pid;
    }
    void stopAll() {
        for (const pid_t pid : running_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        running_.clear();
    }
    ~Installers() { stopAll(); }
    const fs::path& path() const { return folder_.path(); }

private:
    static void writeInfo(const fs::path& bundle, const std::string& identifier,
                          const std::string& executable) {
        fs::create_directories(bundle / "Contents");
        EXPECT_TRUE(orvel::writePlistFile(
            bundle / "Contents/Info.plist",
            orvel::Value(orvel::Value::Dictionary{{"CFBundleIdentifier", orvel::Value(identifier)},
                                                  {"CFBundleExecutable", orvel::Value(executable)}})));
    }
    // Below the build: a visible folder on a volume of its own chain (the system's /tmp may be a
    // volume itself, which would end the walk up before the test's folders are looked at).
    orvel::test::TempFolder folder_{"sologuard", orvel::test::stageFolder() + "/../tests"};
    std::vector<pid_t> running_;
};

Outcome sologuard(const std::vector<std::string>& arguments, const fs::path& workingFolder = {},
                  std::optional<uid_t> loginUid = std::nullopt) {
    return orvel::test::runCaptured({.program = insttools::test::stagedTool("sologuard"),
                                     .arguments = arguments,
                                     .environment = {"ORVEL_LOG=stderr", "DISPLAY="},
                                     .workingFolder = workingFolder,
                                     .loginUid = loginUid});
}

Outcome found(const fs::path& bundle) {
    return {"",
            "<!> The other installer(" + bundle.string() + ") is running. Please open me after quit that.\n",
            1};
}

TEST(SoloGuard, CountsOnlyTheMakersInstallersInBrowsableFolders) {
    Installers installers;
    struct Case {
        fs::path bundle;
        Kind kind;
        bool counts;
    };
    const Case cases[] = {
        {"Apps/Tallowin.app", Kind::Tallowin, true},
        {"Apps/Tallowin.app", Kind::TallowinNotIndependent, false},
        {"Apps/Tallowin.app", Kind::TallowinOtherCapitals, false},
        {"Apps/Setup.app", Kind::VISE, true},
        {"Apps/Setup.app", Kind::VISEOtherPlugIn, false},
        {"Apps/.hidden/Setup.app", Kind::VISE, false},
        {"Apps/Outer.app/Contents/Resources/Setup.app", Kind::VISE, false},
        {"Apps/Tools.bundle/Setup.app", Kind::VISE, false},
        // A Tallowin counts wherever it lies.
        {"Apps/.hidden/Tallowin.app", Kind::Tallowin, true},
    };
    for (const auto& c : cases) {
        const fs::path bundle = installers.make(c.bundle, c.kind);
        installers.start(bundle);
        EXPECT_EQ(sologuard({}), c.counts ? found(bundle) : (Outcome{"", "", 0}))
            << c.bundle << " " << int(c.kind);
        installers.stopAll();
        fs::remove_all(installers.path() / "Apps");
    }
}

// Only the session's own processes count: root's and the login user's, running an executable
// root owns. A look-alike another user runs, or one run from a file a user made, is no installer.
TEST(SoloGuard, CountsOnlyTheSessionsOwnInstallers) {
    if (::geteuid() != 0) GTEST_SKIP() << "accounts of their own need root";
    const orvel::test::ThrowawayAccount login("ovsg");
    const orvel::test::ThrowawayAccount other("ovso");
    Installers installers;
    ::chmod(installers.path().c_str(), 0755);
    enum class Runner { Root, Login, Other };
    const struct {
        Runner runner;
        Runner fileOwner;
        bool counts;
    } cases[] = {
        {Runner::Root, Runner::Root, true},    {Runner::Login, Runner::Root, true},
        {Runner::Other, Runner::Root, false},  {Runner::Root, Runner::Other, false},
        {Runner::Login, Runner::Login, false},
    };
    auto account = [&](Runner runner) -> std::optional<orvel::UserAccount> {
        if (runner == Runner::Login) return login.account();
        if (runner == Runner::Other) return other.account();
        return std::nullopt;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.runner) * 10 + int(c.fileOwner));
        const fs::path bundle = installers.make("Apps/Tallowin.app", Kind::Tallowin);
        if (const auto owner = account(c.fileOwner)) {
            ASSERT_EQ(::chown((bundle / "Contents/MacOS/Installer").c_str(), owner->uid, owner->gid), 0);
        }
        installers.start(bundle, account(c.runner));
        EXPECT_EQ(sologuard({}, {}, login.account().uid), c.counts ? found(bundle) : (Outcome{"", "", 0}));
        installers.stopAll();
        fs::remove_all(installers.path() / "Apps");
    }
}

TEST(SoloGuard, LeavesTheIgnoredPathsAlone) {
    Installers installers;
    const fs::path apps = installers.path() / "Apps";
    const fs::path tallowin = installers.make("Apps/Tallowin.app", Kind::Tallowin);
    const fs::path vise = installers.make("Apps/Setup.app", Kind::VISE);
    installers.start(tallowin);
    const std::string t = tallowin.string();
    struct Case {
        std::vector<std::string> arguments;
        fs::path workingFolder;
        bool counts;
    };
    const Case cases[] = {
        {{"-IgnorePath", t}, {}, false},
        {{"-IgnorePath", t + "/"}, {}, false},
        {{"-IgnorePath", t + "//"}, {}, false},
        {{"-IgnorePath", "Tallowin.app"}, apps, false},
        {{"-IgnorePath", "Tallowin.app/"}, apps, false},
        {{"-IgnorePath", "./../Apps/Tallowin.app/Contents/.."}, apps, false},
        {{"-IgnorePath", "/elsewhere", t}, {}, false},
        {{"-IgnorePath", "/elsewhere", "-IgnorePath", t}, {}, false},
        {{"x", "-y", "-IgnorePath", t}, {}, false},
        // Only what follows -IgnorePath, compared exactly, is a path to leave alone.
        {{t}, {}, true},
        {{t, "-IgnorePath"}, {}, true},
        {{"-ignorepath", t}, {}, true},
        {{"-IgnorePath", t + "/Contents"}, {}, true},
        {{"-IgnorePath", "tallowin.app"}, apps, true},
        {{"-IgnorePath", "Tallowin.app"}, installers.path(), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sologuard(c.arguments, c.workingFolder), c.counts ? found(tallowin) : (Outcome{"", "", 0}))
            << ::testing::PrintToString(c.arguments);
    // With two running, the one not ignored is found.
    installers.start(vise);
    EXPECT_EQ(sologuard({"-IgnorePath", t}), found(vise));
    EXPECT_EQ(sologuard({"-IgnorePath", t, vise.string()}), (Outcome{"", "", 0}));
}

TEST(SoloGuard, FilePathsMatchByComponents) {
    struct Case {
        std::string one, other;
        bool equal;
    };
    const Case cases[] = {
        {"/a/b", "/a/b", true}, {"/a/b/", "/a/b", true}, {"/a//b", "/a/b", true},   {"a/b", "a/b/", true},
        {"/a/b", "a/b", false}, {"/a/B", "/a/b", false}, {"/a/./b", "/a/b", false}, {"/a/b/c", "/a/b", false},
        {"", "", true},         {"/", "/", true},        {"/", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sologuard::isEqualFilePath(c.one, c.other), c.equal) << c.one << " " << c.other;
}

// A folder nothing answers for counts as no kind at all: logged, and the walk goes on upwards.
TEST(SoloGuard, AnItemNothingAnswersForHasNoFlags) {
    const orvel::test::LogLines log;
    EXPECT_EQ(sologuard::itemInfoFlags("/nonexistent-sologuard"), 0u);
    EXPECT_TRUE(sologuard::isInBrowsableFolder("/nonexistent-sologuard/Setup.app"));
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.front(),
              "LSCopyItemInfoForURL(file:///nonexistent-sologuard) returned -43(0xFFFFFFD5)");
}

TEST(SoloGuardOnScreen, BringsTheFoundInstallerToTheFront) {
    Installers installers;
    const fs::path tallowin = installers.make("Apps/Tallowin.app", Kind::Tallowin);
    const pid_t pid = installers.start(tallowin);
    const orvel::test::PrivateDesktop desktop;
    using orvel::test::PrivateDesktop;
    const std::string own = PrivateDesktop::mapWindowOf("sologuardown", ::getpid());
    const std::string installer = PrivateDesktop::mapWindowOf("sologuardtallowin", pid);
    ASSERT_FALSE(own.empty() || installer.empty());
    ASSERT_TRUE(waitFor([&] { return PrivateDesktop::manages({own, installer}); }));
    ASSERT_TRUE(waitFor([&] {
        orvel::test::runProgram({"xdotool", "windowactivate", own});
        return PrivateDesktop::activeWindow() == PrivateDesktop::hex(own);
    }));
    // One run, one request: the window manager acts on it.
    const std::string display = std::getenv("DISPLAY");
    EXPECT_EQ(orvel::test::runCaptured({.program = insttools::test::stagedTool("sologuard"),
                                        .environment = {"ORVEL_LOG=stderr", "DISPLAY=" + display}}),
              found(tallowin));
    EXPECT_TRUE(waitFor([&] { return PrivateDesktop::activeWindow() == PrivateDesktop::hex(installer); }));
}

}  // namespace
