// The launch types, and the launch file read once and removed, only when it is this user's own.
#include "Quillon/QNLaunchFile.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "ThrowawayAccount.h"
#include "orvel/log.h"
#include "orvel/paths.h"
#include "orvel/plist.h"

namespace qn {
namespace {
namespace fs = std::filesystem;

TEST(LaunchType, TextsAndValues) {
    const struct {
        const char* text;
        int type;
    } cases[] = {{"User", 1}, {"appcheckupdate", 2}, {"AppLaunched", 3}, {"LOGINITEMS", 4}, {"installer", 5},
                 {"", 0},     {"Installers", 0},     {"-User", 0}};
    // Case doesn't matter, but the whole text has to match: "Installers" and "-User" give 0.
    for (const auto& c : cases) EXPECT_EQ(QNLaunchTypeFromString(c.text), c.type) << c.text;
    EXPECT_EQ(QNStringFromLaunchType(4), "LoginItems");
    EXPECT_EQ(QNStringFromLaunchType(0), "(Unknown)");
    EXPECT_EQ(QNStringFromLaunchType(6), "(Unknown)");
}

TEST(LaunchType, SettingKeepsThePreviousTypeAndIgnoresNoneAndTheSame) {
    // The launch type is shared by the whole process. Two calls are needed to bring both the
    // current and the previous type to known values, and their results are not checked because
    // they depend on what ran before.
    QNAppSetLaunchType(QNLaunchTypeUser);
    QNAppSetLaunchType(QNLaunchTypeAppLaunched);
    EXPECT_EQ(QNAppSetLaunchType(QNLaunchTypeNone), 0);
    EXPECT_EQ(QNAppSetLaunchType(QNLaunchTypeAppLaunched), 0);
    // Still User: the two calls that returned 0 did not move the current type into the previous
    // one.
    EXPECT_EQ(QNAppPreviousLaunchType(), QNLaunchTypeUser);
    EXPECT_EQ(QNAppSetLaunchType(QNLaunchTypeInstaller), 1);
    EXPECT_EQ(QNAppLaunchType(), QNLaunchTypeInstaller);
    EXPECT_EQ(QNAppPreviousLaunchType(), QNLaunchTypeAppLaunched);
}

// Every user folder of this test lies below a private root.
class LaunchFileTest : public ::testing::Test {
protected:
    LaunchFileTest() {
        orvel::paths::setRoot(root_.path());
        // The sink captures this, so the destructor has to put the previous one back before log_
        // is gone.
        previousSink_ =
            orvel::setLogSink([this](orvel::LogLevel, std::string_view line) { log_.emplace_back(line); });
        // Each test starts from User, whatever type the one before it left in the process.
        QNAppSetLaunchType(QNLaunchTypeUser);
    }
    ~LaunchFileTest() override {
        orvel::setLogSink(previousSink_);
        orvel::paths::setRoot({});
    }
    fs::path file() const { return QNLaunchFilePath(geteuid()); }
    void writeType(const std::string& type) {
        // An ASSERT in a helper ends only the helper; the test that called it goes on.
        ASSERT_TRUE(
            QNWriteLaunchFile(orvel::Value::Dictionary{{"LaunchType", type}, {"OnlyLaunched", true}}));
    }

    orvel::test::TempFolder root_{"quillon-launch"};
    std::vector<std::string> log_;
    orvel::LogSink previousSink_;
};

TEST_F(LaunchFileTest, IsWrittenPrivatelyReadOnceAndRemoved) {
    writeType("installer");
    ASSERT_EQ(file().parent_path(), orvel::paths::userFolders(geteuid())->temporary);
    struct stat status {};
    ASSERT_EQ(stat(file().c_str(), &status), 0);
    // The mask keeps the permission bits along with setuid, setgid and sticky, and drops the file
    // type.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    ASSERT_EQ(stat(file().parent_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);

    EXPECT_EQ(QNAppSetLaunchTypeFromFile(), 1);
    EXPECT_EQ(QNAppLaunchType(), QNLaunchTypeInstaller);
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(QNAppSetLaunchTypeFromFile(), 0);  // nothing left to read
}

TEST_F(LaunchFileTest, AFileThatChangesNothingIsRemovedAsWell) {
    // "User" is already the current type, and the other two texts stand for no type at all, so
    // nothing changes in any round. The file must go all the same, or it would be read again
    // later.
    for (const std::string type : {"User", "Nonsense", ""}) {
        writeType(type);
        EXPECT_EQ(QNAppSetLaunchTypeFromFile(), 0) << type;
        EXPECT_EQ(QNAppLaunchType(), QNLaunchTypeUser);
        EXPECT_FALSE(fs::exists(file())) << type;
    }
    // An output stream doesn't create missing folders.
    fs::create_directories(file().parent_path());
    std::ofstream(file()) << "<plist><dict><key>LaunchType";
    EXPECT_EQ(QNAppSetLaunchTypeFromFile(), 0);
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(LaunchFileTest, ALinkInItsPlaceIsNeitherFollowedNorRemoved) {
    writeType("Installer");
    const fs::path elsewhere = root_.path() / "planted.plist";
    // The file itself is valid and only moves. Since the last check can read it at its new place,
    // the link alone accounts for the refusal.
    fs::rename(file(), elsewhere);
    fs::create_symlink(elsewhere, file());
    EXPECT_EQ(QNAppSetLaunchTypeFromFile(), 0);
    EXPECT_EQ(QNAppLaunchType(), QNLaunchTypeUser);
    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_TRUE(fs::exists(elsewhere));
    EXPECT_FALSE(QNReadLaunchFile(file()));
    EXPECT_TRUE(QNReadLaunchFile(elsewhere));
}

TEST_F(LaunchFileTest, IsNotWrittenIntoAFolderOthersMayWriteToOrThroughALink) {
    const fs::path folder = file().parent_path();
    const orvel::Value options(orvel::Value::Dictionary{{"LaunchType", std::string("User")}});
    fs::create_directories(folder);
    // Set with chmod because the mode of a newly made folder is cut down by the umask.
    chmod(folder.c_str(), 0777);
    std::string error;
    EXPECT_FALSE(QNWriteLaunchFile(options, &error));
    EXPECT_NE(error.find("not a private folder"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(file()));

    // The folder has to go first, as a link can't be created over an existing name.
    fs::remove_all(folder);
    fs::create_directories(root_.path() / "shared");
    // Not writable by others, so this time the refusal is due to the link and not to the mode.
    chmod((root_.path() / "shared").c_str(), 0755);
    fs::create_symlink(root_.path() / "shared", folder);
    error.clear();
    EXPECT_FALSE(QNWriteLaunchFile(options, &error));
    EXPECT_NE(error.find("not a private folder"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty(root_.path() / "shared"));
    struct stat status {};
    ASSERT_EQ(stat((root_.path() / "shared").c_str(), &status), 0);
    // Still 0755: the refused write has not tightened the mode of the link's target either.
    EXPECT_EQ(status.st_mode & 07777, 0755u);
}

// What QNPrivateRuntimeFolder answers in a child process that runs as `account`: the folder, or
// "refused: <why>".
std::string PrivateRuntimeFolderOf(const orvel::UserAccount& account) {
    int ends[2];
    if (pipe(ends) != 0) return "no pipe";
    // The change of user can't be undone, so it happens in a child, and the test process keeps its
    // rights for the cases that follow.
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        std::string answer = "no identity";
        // The order matters: once setuid has given up root, setgroups and setgid would fail. If
        // one of the three fails, the answer stays "no identity" and matches no case.
        if (setgroups(0, nullptr) == 0 && setgid(account.gid) == 0 && setuid(account.uid) == 0) {
            std::string why;
            const auto folder = QNPrivateRuntimeFolder(&why);
            answer = folder ? folder->string() : "refused: " + why;
        }
        const ssize_t written = write(ends[1], answer.data(), answer.size());
        // _exit skips the exit handlers and stream buffers inherited from the test process, which
        // would otherwise run or be written twice.
        _exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 1);
    }
    // As long as the parent holds the write end open, the read loop below never sees the end of
    // the pipe.
    close(ends[1]);
    std::string answer;
    char chunk[512];
    for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;) answer.append(chunk, std::size_t(n));
    close(ends[0]);
    int status = 0;
    // Collects the child so that it doesn't stay behind as a zombie.
    waitpid(child, &status, 0);
    return answer;
}

// A session without /run/user/<uid> (no logind) falls back to the user's own folder in /tmp, made
// 0700, used only when it is a real folder of that user's.
TEST_F(LaunchFileTest, AUserWithoutARuntimeFolderGetsAPrivateFolderOfItsOwnInTmp) {
    orvel::test::ThrowawayAccount person("qnlf");
    const uid_t uid = person.account().uid;
    const fs::path root = root_.path();
    const fs::path runtime = root / "run/user" / std::to_string(uid);
    const fs::path fallback = root / "tmp" / ("orvel-" + std::to_string(uid));
    fs::create_directories(root / "run/user");
    fs::create_directories(root / "tmp");
    fs::create_directories(root / "elsewhere");
    // The other account has to be able to pass through the root to reach the folders below it.
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    ASSERT_EQ(chmod((root / "tmp").c_str(), 01777), 0);
    // Belongs to the account, so in the link case a refusal can't come from the owner of the
    // target.
    ASSERT_EQ(chown((root / "elsewhere").c_str(), uid, person.account().gid), 0);
    // Makes a folder that belongs to the account. The mode is set last and explicitly, free of the
    // umask.
    const auto own = [&](const fs::path& folder, mode_t mode) {
        fs::create_directories(folder);
        ASSERT_EQ(chown(folder.c_str(), uid, person.account().gid), 0);
        ASSERT_EQ(chmod(folder.c_str(), mode), 0);
    };
    // The session's own folder wins if there is one. A fallback the user left at 0755 is accepted
    // and tightened to 0700, while a link or a folder of someone else in its place is refused.
    const struct {
        const char* situation;
        std::function<void()> arrange;
        std::string answer;
        mode_t fallbackMode;  // 0: not checked
    } cases[] = {
        {"no runtime folder", [] {}, fallback.string(), 0700},
        {"the fallback left open by the user", [&] { own(fallback, 0755); }, fallback.string(), 0700},
        {"the runtime folder of the session", [&] { own(runtime, 0700); }, runtime.string(), 0},
        {"a link in the fallback's place",
         [&] { fs::create_directory_symlink(root / "elsewhere", fallback); }, "refused: ", 0},
        {"the fallback made first by another user",
         [&] {
             // Made by the test process and not handed over, so its owner is not the account.
             fs::create_directories(fallback);
             chmod(fallback.c_str(), 0755);
         },
         "refused: ", 0},
    };
    for (const auto& c : cases) {
        // Each case starts with neither folder. Removing a link takes away the link alone, so
        // "elsewhere" stays for the next round.
        fs::remove_all(runtime);
        fs::remove(fallback);
        fs::remove_all(fallback);
        c.arrange();
        const std::string answer = PrivateRuntimeFolderOf(person.account());
        // Here the expected text is only a prefix, and the reason after it has to name the
        // fallback folder.
        if (c.answer == "refused: ") {
            EXPECT_EQ(answer.rfind("refused: ", 0), 0u) << c.situation << ": " << answer;
            EXPECT_NE(answer.find(fallback.string()), std::string::npos) << c.situation << ": " << answer;
        } else {
            EXPECT_EQ(answer, c.answer) << c.situation;
        }
        struct stat status {};
        if (c.fallbackMode != 0) {
            // lstat doesn't follow links, so a link to a folder would fail the next check.
            ASSERT_EQ(lstat(fallback.c_str(), &status), 0) << c.situation;
            EXPECT_TRUE(S_ISDIR(status.st_mode)) << c.situation;
            EXPECT_EQ(status.st_uid, uid) << c.situation;
            EXPECT_EQ(status.st_mode & 07777, c.fallbackMode) << c.situation;
        }
    }
    // Nothing was created through the link.
    EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
}

TEST_F(LaunchFileTest, TheObserverReadsTheFileOnlyOnItsOwnNotification) {
    orvel::NotificationCenter center;
    int told = 0;
    QNAppLaunchTypeDidChangeNotification.observe(center, nullptr, [&] { ++told; });
    QNNotificationObserver observer(center);

    writeType("AppLaunched");
    // Both the name and the object are matched without regard to case.
    observer.observe({"qnsetlaunchtypenotification", "QNDISTRIBUTEDNOTIFICATIONOBJECT"});
    EXPECT_EQ(told, 1);
    EXPECT_EQ(QNAppLaunchType(), QNLaunchTypeAppLaunched);

    writeType("Installer");
    // The first has the right name from another object, the second the right object under an
    // unknown name. Neither may touch the file.
    observer.observe({"QNSetLaunchTypeNotification", "another object"});
    observer.observe({"SomethingElse", "QNDistributedNotificationObject"});
    EXPECT_EQ(told, 1);
    EXPECT_EQ(QNAppLaunchType(), QNLaunchTypeAppLaunched);
    // Still there, which shows that the observer ignored both without reading it.
    EXPECT_TRUE(fs::exists(file()));
    ASSERT_EQ(log_.size(), 2u);
    EXPECT_EQ(log_[1], "[?] observed unknown notification: SomethingElse");

    // Told again with the same type: still posted, the file still removed.
    writeType("AppLaunched");
    observer.observe({"QNSetLaunchTypeNotification", "QNDistributedNotificationObject"});
    EXPECT_EQ(told, 2);
    EXPECT_FALSE(fs::exists(file()));
}

}  // namespace
}  // namespace qn
