#include <unistd.h>
#include "TestPlaces.h"

#include <gtest/gtest.h>

#include "RunProgram.h"
#include "StagedTool.h"
#include "TempFolder.h"
#include "ThrowawayAccount.h"

namespace {

using Outcome = orvel::test::Captured;

const std::filesystem::path kProbe = std::filesystem::path(orvel::test::stageFolder()) /
                                     "lib/orvel/InstallerTools/Lingprobe.app/Contents/MacOS/Lingprobe";

// Run by root for the login user, the probe answers with the user's language, whatever root's is.
TEST(Lingprobe, AnswersWithTheLoginUsersLanguage) {
    if (::geteuid() != 0) GTEST_SKIP() << "a login user needs root";
    const orvel::test::TempFolder folder("lingprobe", orvel::test::stageFolder() + "/../tests");
    const auto home = folder.folder("home");
    const orvel::test::ThrowawayAccount user("ovlp", home.string());
    const auto& account = user.account();
    folder.file("home/.config/locale.conf", "LANG=de_DE.UTF-8\n");
    for (const auto& path : {home, home / ".config", home / ".config/locale.conf"}) {
        ASSERT_EQ(::chown(path.c_str(), account.uid, account.gid), 0);
    }
    // Only the user may read the user's settings: the probe reads them as the user.
    ASSERT_EQ(::chmod(home.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    const struct {
        orvel::test::CapturedRun run;
        Outcome outcome;
    } cases[] = {
        {{.program = kProbe,
          .arguments = {"ignored"},
          .environment = {"LANG=ja_JP.UTF-8"},
          .loginUid = account.uid},
         {"German", "", 0}},
        // Already that user: no switch, no message.
        {{.program = kProbe, .environment = {"LANG=fr_FR.UTF-8"}, .user = account}, {"German", "", 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(orvel::test::runCaptured(c.run), c.outcome);

    // A login user the probe cannot switch to: it says so and answers for itself.
    const orvel::test::ThrowawayAccount other("ovlq");
    const auto outcome = orvel::test::runCaptured(
        {.program = "/usr/bin/setpriv",
         .arguments = {"--reuid=" + std::to_string(other.account().uid),
                       "--regid=" + std::to_string(other.account().gid), "--clear-groups", kProbe.string()},
         .loginUid = account.uid});
    EXPECT_EQ(outcome.err, "Lingprobe: failed to set effective user ID to [uid:" +
                               std::to_string(account.uid) + " user:" + account.name + "].\n");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_FALSE(outcome.out.empty());
}

}  // namespace
