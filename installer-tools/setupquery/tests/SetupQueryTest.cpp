#include <unistd.h>
#include "TestPlaces.h"

#include <string_view>

#include <gtest/gtest.h>

#include "FileText.h"
#include "RunProgram.h"
#include "StagedTool.h"
#include "TempFolder.h"
#include "ThrowawayAccount.h"
#include "orvel/plist.h"

namespace {

using Outcome = orvel::test::Captured;
using orvel::Value;

const char kExamples[] =
    "setupquery (i386) 1.0.1.3000\n[Basic Examples]\n\tsetupquery -key \"InstallerLproj\"\n\tsetupquery "
    "-region\n"
    "\tsetupquery -language\n\tsetupquery -lproj\n";
const char kBooleanKey[] =
    "<!> unexpected exception: name[NSInvalidArgumentException] reason[value of [Flag] is no string].\n";

struct Case {
    std::vector<std::string> arguments;
    Outcome outcome;
};

// A folder with the tool (linked to the staged one, so it finds its own place by argv[0]) and,
// when asked, a UtilityPreference.plist naming `preferences`.
class SetupQueryRun : public ::testing::Test {
protected:
    SetupQueryRun() : folder_("setupquery", orvel::test::stageFolder() + "/../tests") {
        std::filesystem::create_directory(folder_ / "tools");
        std::filesystem::create_symlink(insttools::test::stagedTool("setupquery"),
                                        folder_ / "tools/setupquery");
    }
    void utilityPreference(const std::string& temporaryPlistPath) {
        ASSERT_TRUE(orvel::writePlistFile(
            folder_ / "tools/UtilityPreference.plist",
            Value(Value::Dictionary{{"TemporaryPlistPath", Value(temporaryPlistPath)}})));
    }
    void installerValues(const std::filesystem::path& file) {
        ASSERT_TRUE(orvel::writePlistFile(file, Value(Value::Dictionary{{"InstallRegion", Value("JP")},
                                                                        {"InstallLanguage", Value("JA")},
                                                                        {"InstallerLproj", Value("Japanese")},
                                                                        {"Custom", Value("with space")},
                                                                        {"Flag", Value(true)}})));
    }
    void check(const std::vector<Case>& cases, orvel::test::CapturedRun run = {}) {
        if (run.program.empty()) run.program = folder_ / "tools/setupquery";
        run.environment.push_back("ORVEL_LOG=stderr");
        for (const auto& c : cases) {
            run.arguments = c.arguments;
            EXPECT_EQ(orvel::test::runCaptured(run), c.outcome) << ::testing::PrintToString(c.arguments);
        }
    }
    orvel::test::TempFolder folder_;
};

const std::vector<Case> kDefaults = {
    {{"-region"}, {"INT", "", 0}},     {{"-language"}, {"EN", "", 0}}, {{"-lproj"}, {"English", "", 0}},
    {{"-key", "Custom"}, {"", "", 0}}, {{"-key"}, {"", "", 0}},        {{}, {kExamples, "", 0}},
};

TEST_F(SetupQueryRun, AnswersFromTheFileUtilityPreferenceNames) {
    utilityPreference((folder_ / "values/./installer.plist").string());
    std::filesystem::create_directory(folder_ / "values");
    installerValues(folder_ / "values/installer.plist");
    check({
        {{}, {kExamples, "", 0}},
        {{"-region"}, {"JP", "", 0}},
        {{"-language"}, {"JA", "", 0}},
        {{"-lproj"}, {"Japanese", "", 0}},
        {{"-key", "Custom"}, {"with space", "", 0}},
        {{"-key", "InstallRegion", "ignored"}, {"JP", "", 0}},
        {{"-key", "Missing"}, {"", "", 0}},
        {{"-key"}, {"", "", 0}},
        {{"-key", "Flag"}, {"", kBooleanKey, 0}},
        // Options are compared exactly; one it does not know prints nothing and is logged.
        {{"-Region"}, {"", "<!> unknown option [-Region].\n", 0}},
        {{"--region"}, {"", "<!> unknown option [--region].\n", 0}},
        {{"Custom"}, {"", "<!> unknown option [Custom].\n", 0}},
        {{"-region", "-lproj"}, {"JP", "", 0}},
    });
    // Started through a relative path, it still finds UtilityPreference.plist beside itself.
    check({{{"-lproj"}, {"Japanese", "", 0}}},
          {.program = "./setupquery", .workingFolder = folder_ / "tools"});
    check({{{"-lproj"}, {"Japanese", "", 0}}},
          {.program = "tools/../tools/setupquery", .workingFolder = folder_.path()});
}

TEST(SetupQueryTool, CarriesItsWhatString) {
    EXPECT_NE(orvel::test::fileText(insttools::test::stagedTool("setupquery"))
                  .find(std::string("@(#)setupquery (i386) 1.0.1.3000\0", 33)),
              std::string::npos);
}

TEST_F(SetupQueryRun, MissingOrEmptyValuesGiveTheDefaults) {
    utilityPreference((folder_ / "absent.plist").string());
    check(kDefaults);
    // An empty TemporaryPlistPath is taken as it is and finds no file.
    utilityPreference("");
    check(kDefaults);
    // A malformed file reads as empty.
    folder_.file("bad.plist", "<plist><dict><key>InstallRegion</key><string>JP");
    utilityPreference((folder_ / "bad.plist").string());
    check(kDefaults);
}

// The installer preferences file counts only as a regular file of root or the login user.
TEST_F(SetupQueryRun, APlantedLinkCountsAsNoFile) {
    installerValues(folder_ / "elsewhere.plist");
    std::filesystem::create_symlink(folder_ / "elsewhere.plist", folder_ / "installer.plist");
    utilityPreference((folder_ / "installer.plist").string());
    check(kDefaults);
}

// Root reads no file through a folder link another user made on the way to it (a path below a
// shared folder), whatever the kernel's protected-links settings.
TEST_F(SetupQueryRun, RootReadsThroughNoFolderLinkOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "an account of its own needs root";
    const orvel::test::ThrowawayAccount owner("ovsq");
    const auto& user = owner.account();
    const auto rootOnly = folder_.folder("rootonly");
    ASSERT_EQ(::chmod(rootOnly.c_str(), 0700), 0);
    installerValues(rootOnly / "installer.plist");
    const auto own = folder_.folder("own");
    ASSERT_EQ(::chown(own.c_str(), user.uid, user.gid), 0);
    const auto link = own / "link";
    std::filesystem::create_directory_symlink(rootOnly, link);
    ASSERT_EQ(::lchown(link.c_str(), user.uid, user.gid), 0);
    utilityPreference((link / "installer.plist").string());
    check(kDefaults);
    // The same link made by root in a folder of root's own is followed.
    const auto rootLink = folder_ / "rootlink";
    std::filesystem::create_directory_symlink(rootOnly, rootLink);
    utilityPreference((rootLink / "installer.plist").string());
    check({{{"-region"}, {"JP", "", 0}}});
}

TEST_F(SetupQueryRun, WithoutUtilityPreferenceReadsTheTemporaryDefault) {
    if (::geteuid() != 0) GTEST_SKIP() << "a private /tmp needs root";
    // The private /tmp hides everything below the real one, the staged tool and its libraries too.
    if (std::string_view(orvel::test::stageFolder()).starts_with("/tmp/"))
        GTEST_SKIP() << "the build lies below /tmp, which this test replaces";
    std::filesystem::create_directory(folder_ / "tmp");
    check(kDefaults, {.binds = {{folder_ / "tmp", "/tmp"}}});
    installerValues(folder_ / "tmp/com.orvel.installer.plist");
    check({{{"-region"}, {"JP", "", 0}}, {{"-key", "Custom"}, {"with space", "", 0}}},
          {.binds = {{folder_ / "tmp", "/tmp"}}});
    // Someone else's file there does not count.
    ASSERT_EQ(::chown((folder_ / "tmp/com.orvel.installer.plist").c_str(), 4242, 4242), 0);
    check({{{"-region"}, {"INT", "", 0}}}, {.binds = {{folder_ / "tmp", "/tmp"}}});
}

}  // namespace
