// The staged Tepsy run as an installer runs it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "TepsyCopy.h"
#include "ThrowawayAccount.h"
#include "ToolRun.h"
#include "orvel/paths.h"

namespace {

using insttools::test::Outcome;

TEST(TepsyProgram, WithoutArgumentsItLogsTheUsage) {
    const tepsy::test::TepsyCopy copy;
    EXPECT_EQ(insttools::test::run({.program = copy.program(), .environment = {"ORVEL_LOG=stderr", copy.libraryPath()}}),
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
        if (const auto found = dictionary.find("HotPlugActionPath"); found != dictionary.end() && found->second.asString())
            choice.action = *found->second.asString();
        if (const auto found = dictionary.find("HotPlugActionArray"); found != dictionary.end() && found->second.asArray())
            choice.candidates = *found->second.asArray();
        return choice;
    }
    return {};
}

// Run as root for a login user, as an installer runs it: -write registers the application for that
// user or clears the choice, as the answer in the installer's file says; the last option wins.
TEST(TepsyProgram, WriteRegistersTheAnswerForTheLoginUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "a login user of the test's own needs root";
    const tepsy::test::TepsyCopy copy;
    // The user reaches a home of its own inside the test's folder.
    std::filesystem::permissions(copy.folder(), std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
    const auto home = copy.folder() / "home";
    std::filesystem::create_directory(home);
    const insttools::test::ThrowawayAccount account("tepsy", home.string());
    ASSERT_EQ(::chown(home.c_str(), account.account().uid, account.account().gid), 0);
    const std::string target = copy.target().string();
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
        {true, false, {"-confirm", "-write"}, {"", listed}, "SetLaunchTransfer(DisableAutoLaunch) returned 0\n"},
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
        copy.writeInstallerPreferences(keys);
        const auto outcome = insttools::test::run({.program = copy.program(),
                                                   .arguments = c.arguments,
                                                   .environment = {"ORVEL_LOG=stderr", "DISPLAY=", copy.libraryPath()},
                                                   .loginUid = account.account().uid});
        EXPECT_EQ(outcome.status, 0);
        // Each run does its work once.
        size_t times = 0;
        for (size_t at = 0; !c.logged.empty() && (at = outcome.err.find(c.logged, at)) != std::string::npos; ++at) ++times;
        EXPECT_EQ(times, c.logged.empty() ? 0u : 1u) << outcome.err;
        EXPECT_EQ(hotPlugChoiceOf(account.account()), c.after);
    }
}

}  // namespace
