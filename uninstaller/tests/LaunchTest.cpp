#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "LaunchOptions.h"
#include "LocaleHandOver.h"
#include "SweeptorSettings.h"
#include "TempFolder.h"

namespace sweeptor {
namespace {

namespace fs = std::filesystem;
using orvel::test::TempFolder;

TEST(LaunchOptions, TheModeComesFromExactlyYesInTheEnvironmentOrTheArgument) {
    const TempFolder folder("sweeptor-launch");
    const std::string module = folder.folder("A.ovuninst").string();
    struct Case {
        std::vector<std::string> argv;
        const char* mode;
        bool noUI;
        std::optional<std::string> chosen;
    };
    const Case cases[] = {
        {{"Sweeptor"}, "YES", true, std::nullopt},
        {{"Sweeptor"}, "yes", false, std::nullopt},
        {{"Sweeptor"}, nullptr, false, std::nullopt},
        {{"Sweeptor", module}, nullptr, false, module},
        {{"Sweeptor", module, kNoUIArgument}, nullptr, true, module},
        {{"Sweeptor", kNoUIArgument, module}, nullptr, true, module},
        {{"Sweeptor", (folder / "absent").string()}, "YES", true, std::nullopt},
        {{"Sweeptor", "--Mode_NoUI=yes"}, nullptr, false, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto options = ParseLaunch(c.argv, c.mode);
        ASSERT_TRUE(options);
        EXPECT_EQ(options->noUI, c.noUI) << c.argv.back();
        EXPECT_EQ(options->chosenModule, c.chosen) << c.argv.back();
    }
    EXPECT_FALSE(ParseLaunch(std::vector<std::string>(kMaxArguments + 1, "x"), nullptr));
    EXPECT_FALSE(ParseLaunch({"Sweeptor", std::string(kMaxPathBytes + 1, 'x')}, nullptr));
}

TEST(LaunchOptions, TheRelaunchCarriesTheSameArgumentsAndTheMode) {
    const auto options = ParseLaunch({"./Sweeptor", "-v", "/m/A.ovuninst"}, "YES");
    ASSERT_TRUE(options);
    EXPECT_EQ(RelaunchVector("/opt/Sweeptor", *options),
              (std::vector<std::string>{"/opt/Sweeptor", "-v", "/m/A.ovuninst", kNoUIArgument}));
    const auto windowed = ParseLaunch({"Sweeptor"}, nullptr);
    EXPECT_EQ(RelaunchVector("/opt/Sweeptor", *windowed), std::vector<std::string>{"/opt/Sweeptor"});
}

TEST(LocaleHandOver, IsReadOnlyFromTheOwnersPrivateFolderAndAmongTheBundlesLocalizations) {
    const TempFolder runtime("sweeptor-runtime");
    chmod(runtime.path().c_str(), 0700);
    const std::vector<std::string> localizations = {"English", "German"};
    const uid_t me = geteuid();
    ASSERT_TRUE(WriteLocaleHandOver(runtime.path().string(), "German"));
    EXPECT_EQ(ReadLocaleHandOver(runtime.path().string(), me, localizations), "German");
    EXPECT_EQ(ReadLocaleHandOver(runtime.path().string(), me + 1, localizations), std::nullopt);
    // Written again, the old name goes.
    ASSERT_TRUE(WriteLocaleHandOver(runtime.path().string(), "English"));
    EXPECT_EQ(ReadLocaleHandOver(runtime.path().string(), me, localizations), "English");
    EXPECT_FALSE(WriteLocaleHandOver(runtime.path().string(), "../x"));

    const fs::path folder = runtime / kHandOverFolderName;
    chmod(folder.c_str(), 0777);
    EXPECT_EQ(ReadLocaleHandOver(runtime.path().string(), me, localizations), std::nullopt);
    chmod(folder.c_str(), 0700);
    ASSERT_TRUE(WriteLocaleHandOver(runtime.path().string(), "Klingon"));
    EXPECT_EQ(ReadLocaleHandOver(runtime.path().string(), me, localizations), std::nullopt);

    // A link in place of the folder is nobody's hand-over.
    const TempFolder elsewhere("sweeptor-planted");
    elsewhere.file("German");
    fs::remove_all(folder);
    fs::create_directory_symlink(elsewhere.path(), folder);
    EXPECT_EQ(ReadLocaleHandOver(runtime.path().string(), me, localizations), std::nullopt);
    chmod(runtime.path().c_str(), 0777);
    EXPECT_FALSE(WriteLocaleHandOver(runtime.path().string(), "German"));
}

TEST(LocaleHandOver, TheInvokingUserIsPkexecsPlainNumber) {
    EXPECT_EQ(InvokingUser("1000"), uid_t(1000));
    EXPECT_EQ(InvokingUser("0"), uid_t(0));
    for (const char* bad : {"1000x", "-1", " 1000", "4294967295", "99999999999"})
        EXPECT_EQ(InvokingUser(bad), std::nullopt) << bad;
}

TEST(SweeptorSettings, PicksTheBundleLocalizationForTheUsersLanguages) {
    const std::vector<std::string> localizations = {"English", "German"};
    EXPECT_EQ(LocalizationFor({"de_DE"}, localizations), "German");
    EXPECT_EQ(LocalizationFor({"fr_FR", "en_GB"}, localizations), "English");
    EXPECT_EQ(LocalizationFor({"ja"}, localizations), std::nullopt);
    EXPECT_EQ(LocalizationFor({"German"}, localizations), "German");
}

TEST(SweeptorSettings, ReadsTheBundlesKeysResourcesAndReceiptsFolder) {
    const TempFolder folder("sweeptor-bundle");
    folder.file("Sweeptor.app/Contents/Info.plist",
                "<plist><dict><key>CFBundleExecutable</key><string>Sweeptor</string>"
                "<key>OvNeedAuthorization</key><true/><key>OvAppTerminateWaitTime</key><integer>2</integer></"
                "dict></plist>");
    folder.file("Sweeptor.app/Contents/Resources/SearchPaths.plist",
                "<plist><array><string>/a</string><integer>3</integer><string>/b</string></array></plist>");
    folder.file("Sweeptor.app/Contents/Resources/SearchExtensions.plist",
                "<plist><array><string>ovuninst</string></array></plist>");
    folder.file("Sweeptor.app/Contents/Resources/Constants.strings",
                "\"ReceiptsDirectory\" = \"/r/receipts\";\n\"RootFolder\" = \"/r/root/\";\n");
    folder.file("Sweeptor.app/Contents/Resources/German.lproj/Localizable.strings",
                "\"NO_UI_MODE\" = \"ohne Fenster\";\n");
    const auto bundle = orvel::Bundle::open(folder / "Sweeptor.app");
    ASSERT_TRUE(bundle);
    const SweeptorSettings settings = LoadSettings(*bundle);
    EXPECT_TRUE(settings.needAuthorization);
    EXPECT_EQ(settings.waitTime, 2.0);
    EXPECT_EQ(settings.searchPaths, (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(settings.extensions, std::vector<std::string>{"ovuninst"});
    EXPECT_EQ(settings.receiptsFolder, "/r/receipts");
    EXPECT_EQ(RootFolderOf(*bundle), "/r/root");
    EXPECT_EQ(settings.protectedFolders.receiptsFolder, "/r/receipts");
    EXPECT_EQ(settings.localizations, std::vector<std::string>{"German"});
    EXPECT_EQ(Texts(*bundle, "German")("NO_UI_MODE"), "ohne Fenster");
    EXPECT_EQ(Texts(*bundle, "German")("MISSING"), "MISSING");
}

}  // namespace
}  // namespace sweeptor
