// The staged Tepsy run as an installer runs it, and the camera module reading what it wrote.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "FileText.h"
#include "HotPlugAction.h"
#include "RunProgram.h"
#include "StagedTool.h"
#include "TepsyCopy.h"
#include "ThrowawayAccount.h"
#include "WaitFor.h"
#include "orvel/paths.h"

namespace {

using Outcome = orvel::test::Captured;

TEST(TepsyProgram, WithoutArgumentsItLogsTheUsage) {
    const tepsy::test::TepsyCopy copy;
    EXPECT_EQ(orvel::test::runCaptured(
                  {.program = copy.program(), .environment = {"ORVEL_LOG=stderr", copy.libraryPath()}}),
              (Outcome{"", "usage:\n'Tepsy' [-confirm|-write]\n", 0}));
}

// Image Capture's per-host file of the account, as the camera module reads it: HotPlugActionPath
// and the candidate list; nothing while no file is there.
struct HotPlugChoice {
    std::optional<std::string> action;
    orvel::Value::Array candidates;
    bool operator==(const HotPlugChoice&) const = default;
};

HotPlugChoice hotPlugChoiceOf(const orvel::UserAccount& account) {
    const auto byHost = orvel::paths::userFolders(account.uid)->preferences / "ByHost";
    std::error_code missing;
    for (const auto& entry : std::filesystem::directory_iterator(byHost, missing)) {
        if (!entry.path().filename().string().starts_with("com.apple.ImageCapture2.")) continue;
        struct stat status {};
        EXPECT_EQ(::lstat(entry.path().c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, account.uid) << "the file belongs to the user";
        const auto read = orvel::readPlistFile(entry.path());
        if (!read || !read.value->asDictionary()) return {};
        const auto& dictionary = *read.value->asDictionary();
        HotPlugChoice choice;
        if (const auto found = dictionary.find("HotPlugActionPath");
            found != dictionary.end() && found->second.asString())
            choice.action = *found->second.asString();
        if (const auto found = dictionary.find("HotPlugActionArray");
            found != dictionary.end() && found->second.asArray())
            choice.candidates = *found->second.asArray();
        return choice;
    }
    return {};
}

// A copy of Tepsy, run as root for a login user of the test's own (with a home inside the test's
// folder), as an installer runs it.
class TepsyForLoginUser : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "a login user of the test's own needs root";
        // The user reaches a home of its own inside the test's folder.
        std::filesystem::permissions(copy_.folder(), std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
        std::filesystem::create_directory(home());
        account_.emplace("tepsy", home().string());
        ASSERT_EQ(::chown(home().c_str(), user().uid, user().gid), 0);
    }
    std::filesystem::path home() const { return copy_.folder() / "home"; }
    const orvel::UserAccount& user() const { return account_->account(); }
    Outcome run(const std::vector<std::string>& arguments) const {
        return orvel::test::runCaptured({.program = copy_.program(),
                                         .arguments = arguments,
                                         .environment = {"ORVEL_LOG=stderr", "DISPLAY=", copy_.libraryPath()},
                                         .loginUid = user().uid});
    }

    const tepsy::test::TepsyCopy copy_;
    std::optional<orvel::test::ThrowawayAccount> account_;
};

// -write registers the application for the login user or clears the choice, as the answer in the
// installer's file says; the last option wins.
TEST_F(TepsyForLoginUser, WriteRegistersTheAnswer) {
    const std::string target = copy_.target().string();
    const orvel::Value::Array listed{orvel::Value(target)};
    const std::optional<bool> none;
    const struct {
        std::optional<bool> available, enable;
        std::vector<std::string> arguments;
        HotPlugChoice after;
        std::string logged;
    } cases[] = {
        {false, true, {"-write"}, {}, ""},
        {true, true, {"-write"}, {target, listed}, "SetLaunchTransfer(AutoLaunch) returned 0\n"},
        {true,
         false,
         {"-confirm", "-write"},
         {"", listed},
         "SetLaunchTransfer(DisableAutoLaunch) returned 0\n"},
        {true, true, {"-write", "x"}, {target, listed}, "SetLaunchTransfer(AutoLaunch) returned 0\n"},
        {true, none, {"-write"}, {"", listed}, "SetLaunchTransfer(DisableAutoLaunch) returned 0\n"},
        // The question without a display writes nothing and changes nothing.
        {true, true, {"-write", "-confirm"}, {"", listed}, "<!> no display to ask on: nothing is written.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        orvel::Value::Dictionary keys;
        if (c.available) keys.emplace("TPYTransferIsAvailable", orvel::Value(*c.available));
        if (c.enable) keys.emplace("TPYEnableAutoLaunch", orvel::Value(*c.enable));
        copy_.writeInstallerPreferences(keys);
        const auto outcome = run(c.arguments);
        EXPECT_EQ(outcome.status, 0);
        // Each run does its work once.
        size_t times = 0;
        for (size_t at = 0; !c.logged.empty() && (at = outcome.err.find(c.logged, at)) != std::string::npos;
             ++at)
            ++times;
        EXPECT_EQ(times, c.logged.empty() ? 0u : 1u) << outcome.err;
        EXPECT_EQ(hotPlugChoiceOf(user()), c.after);
    }
}

// The camera module, the file's reader, as a peer: once Tepsy registered the application, the
// module's hot-plug step (run as the user, as the module's host runs) starts it.
TEST_F(TepsyForLoginUser, TheCameraModuleStartsTheRegisteredApplication) {
    const auto started = home() / "started";
    const auto program = copy_.target() / "Contents/MacOS/Lumetra";
    std::ofstream(program) << "#!/bin/sh\necho \"$0\" > '" << started.string() << "'\n";
    std::filesystem::permissions(program, std::filesystem::perms(0755));
    copy_.writeInstallerPreferences(
        {{"TPYTransferIsAvailable", orvel::Value(true)}, {"TPYEnableAutoLaunch", orvel::Value(true)}});
    ASSERT_EQ(run({"-write"}).status, 0);

    const pid_t module = ::fork();
    ASSERT_GE(module, 0);
    if (module == 0) {
        const gid_t groups[] = {user().gid};
        if (::setgroups(1, groups) != 0 || ::setgid(user().gid) != 0 || ::setuid(user().uid) != 0) ::_exit(2);
        kavrel::OpenHotPlugApplication();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(module, &status, 0), module);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(waitFor([&] { return orvel::test::fileText(started) == program.string() + "\n"; }));
}

}  // namespace
