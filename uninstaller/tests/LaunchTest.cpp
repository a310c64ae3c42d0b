/*
 * Checks what is settled before any window opens: the command line and its mode, the arguments a
 * relaunch as root carries, the display and authority file taken over, the language handed from
 * one instance to the other, and the settings read from the bundle. The parsing tests feed the
 * relaunch vector back into the parser to show that nothing is lost on the way. Some tests change
 * the working folder or the environment, which belong to the whole process, and put them back or
 * clear them.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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
    // The environment value counts when it is exactly "YES"; "yes" leaves the windows on. The
    // argument works before or after the module. A path that names nothing leaves no chosen
    // module, yet the launch still parses.
    const Case cases[] = {
        {{"Sweeptor"}, "YES", true, std::nullopt},
        {{"Sweeptor"}, "yes", false, std::nullopt},
        {{"Sweeptor"}, nullptr, false, std::nullopt},
        {{"Sweeptor", module}, nullptr, false, module},
        {{"Sweeptor", module, kNoUIArgument}, nullptr, true, module},
        {{"Sweeptor", kNoUIArgument, module}, nullptr, true, module},
        {{"Sweeptor", (folder / "absent").string()}, "YES", true, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto options = ParseLaunch(c.argv, c.mode);
        ASSERT_TRUE(options);
        EXPECT_EQ(options->noUI, c.noUI) << c.argv.back();
        EXPECT_EQ(options->chosenModule, c.chosen) << c.argv.back();
    }
    // Both limits are passed by exactly one: an argument too many here, a byte too many in a
    // single argument below.
    EXPECT_FALSE(ParseLaunch(std::vector<std::string>(kMaxArguments + 1, "x"), nullptr));
    EXPECT_FALSE(ParseLaunch({"Sweeptor", std::string(kMaxPathBytes + 1, 'x')}, nullptr));
}

// The root instance starts in root's home: a relative module crosses as the absolute path it names
// here, and an argument naming nothing is kept apart as missing.
TEST(LaunchOptions, ARelativeModuleCrossesAbsoluteAndAMissingOneIsKnown) {
    const TempFolder folder("sweeptor-relative");
    // Made canonical because the expected path is compared as text, and the temporary folder may
    // itself be reached through a link.
    const fs::path module = fs::canonical(folder.folder("Uninstall/A.ovuninst"));
    const fs::path before = fs::current_path();
    fs::current_path(folder / "Uninstall");
    const auto relative = ParseLaunch({"Sweeptor", "A.ovuninst"}, "YES");
    const auto missing = ParseLaunch({"Sweeptor", "B.ovuninst"}, "YES");
    const auto headless = ParseLaunch({"Sweeptor", kHeadlessArgument}, nullptr);
    // The working folder is restored before the first assertion, so a failing one cannot leave
    // later tests in a folder about to be deleted.
    fs::current_path(before);
    ASSERT_TRUE(relative && missing && headless);
    EXPECT_EQ(relative->chosenModule, module.string());
    EXPECT_EQ(relative->missingModule, std::nullopt);
    // The mode came from the environment, but it crosses as an argument: the relaunch vector names
    // kNoUIArgument although the command line did not.
    EXPECT_EQ(RelaunchVector("/opt/Sweeptor", *relative),
              (std::vector<std::string>{"/opt/Sweeptor", module.string(), kNoUIArgument}));
    EXPECT_EQ(missing->chosenModule, std::nullopt);
    EXPECT_EQ(missing->missingModule, "B.ovuninst");
    // An option such as kHeadlessArgument must not be mistaken for a module path that names
    // nothing.
    EXPECT_EQ(headless->missingModule, std::nullopt);
}

TEST(LaunchOptions, TheRelaunchCarriesTheSameArgumentsAndTheModeOrTheDisplay) {
    const auto options = ParseLaunch({"./Sweeptor", "--headless", "/m/A.ovuninst"}, "YES");
    ASSERT_TRUE(options);
    const std::vector<std::string> display = DisplayArguments(":3", "/home/u/.Xauthority", nullptr);
    EXPECT_EQ(display, (std::vector<std::string>{std::string(kDisplayArgument) + ":3",
                                                 std::string(kXAuthorityArgument) + "/home/u/.Xauthority"}));
    // The program path replaces "./Sweeptor" and the other arguments keep their order. Without
    // windows there is no use for a display, so the display arguments are left out although they
    // were passed in.
    EXPECT_EQ(RelaunchVector("/opt/Sweeptor", *options, display),
              (std::vector<std::string>{"/opt/Sweeptor", "--headless", "/m/A.ovuninst", kNoUIArgument}));
    const auto windowed = ParseLaunch({"Sweeptor"}, nullptr);
    // With windows it is the other way round: both display arguments follow the program path and
    // no mode argument is added.
    EXPECT_EQ(RelaunchVector("/opt/Sweeptor", *windowed, display),
              (std::vector<std::string>{"/opt/Sweeptor", display[0], display[1]}));
    // What comes back is what went.
    const auto relaunched = ParseLaunch(RelaunchVector("/opt/Sweeptor", *windowed, display), nullptr);
    ASSERT_TRUE(relaunched);
    EXPECT_EQ(relaunched->display, ":3");
    EXPECT_EQ(relaunched->xauthority, "/home/u/.Xauthority");
    // The parser takes the display arguments out of the plain ones, so relaunching from these
    // options again would not carry them twice.
    EXPECT_EQ(relaunched->arguments, std::vector<std::string>{"/opt/Sweeptor"});
}

TEST(LaunchOptions, HelpUnknownOptionsAndBadDisplaysAreTold) {
    // A successful parse leaves the reason empty. "host:" fails for want of a display number and
    // the 80 digits for their length, while "localhost:10.0" passes. In the authority path a space
    // is fine, but a newline or a relative path is not.
    const struct {
        std::vector<std::string> argv;
        bool parses;
        bool help;
        const char* reason;
    } cases[] = {
        {{"Sweeptor", "--help"}, true, true, ""},
        {{"Sweeptor", "-h", "/m/A.ovuninst"}, true, true, ""},
        {{"Sweeptor", "--bogus"}, false, false, "unknown option --bogus"},
        {{"Sweeptor", "--Mode_NoUI=yes"}, false, false, "unknown option --Mode_NoUI=yes"},
        {{"Sweeptor", "-v", "/m/A.ovuninst"}, false, false, "unknown option -v"},
        {{"Sweeptor", std::string(kDisplayArgument) + ":0; rm -rf /"}, false, false, "bad display name"},
        {{"Sweeptor", std::string(kDisplayArgument) + "host:"}, false, false, "bad display name"},
        {{"Sweeptor", std::string(kDisplayArgument) + ":" + std::string(80, '1')},
         false,
         false,
         "bad display name"},
        {{"Sweeptor", std::string(kXAuthorityArgument) + "relative"}, false, false, "bad X authority path"},
        {{"Sweeptor", std::string(kXAuthorityArgument) + "/home/a b/.Xauthority"}, true, false, ""},
        {{"Sweeptor", std::string(kXAuthorityArgument) + "/a\nb"}, false, false, "bad X authority path"},
        {{"Sweeptor", std::string(kDisplayArgument) + "localhost:10.0"}, true, false, ""},
    };
    for (const auto& c : cases) {
        std::string reason;
        const auto options = ParseLaunch(c.argv, nullptr, &reason);
        EXPECT_EQ(options.has_value(), c.parses) << c.argv.back();
        EXPECT_EQ(reason, c.reason) << c.argv.back();
        if (options) {
            EXPECT_EQ(options->help, c.help) << c.argv.back();
        }
    }
    // A bad display name drops the authority too, leaving nothing to pass on; a bad authority path
    // drops just itself, so the display argument remains.
    EXPECT_TRUE(DisplayArguments("bad display", "/x", nullptr).empty());
    EXPECT_EQ(DisplayArguments(":1", "relative", nullptr).size(), 1u);
}

TEST(LaunchOptions, OnlyTheUsersOwnAuthorityFileIsTaken) {
    const TempFolder folder("sweeptor-xauth");
    const fs::path own = folder.file("own", "cookie");
    chmod(own.c_str(), 0600);
    const fs::path open = folder.file("open", "cookie");
    chmod(open.c_str(), 0666);
    fs::create_symlink(own, folder / "link");
    const uid_t me = geteuid();
    // The first row is a private regular file of the right owner. Each of the others breaks one
    // condition: another owner, write access for others, a link even though its target would pass,
    // a missing file, and a folder.
    const struct {
        fs::path file;
        uid_t owner;
        bool taken;
    } cases[] = {{own, me, true},
                 {own, me + 1, false},
                 {open, me, false},
                 {folder / "link", me, false},
                 {folder / "absent", me, false},
                 {folder.path(), me, false}};
    for (const auto& c : cases) {
        // Cleared for each row, so that a value left by the row before cannot pass for this one's
        // result.
        unsetenv("DISPLAY");
        unsetenv("XAUTHORITY");
        LaunchOptions options;
        options.display = ":5";
        options.xauthority = c.file.string();
        EXPECT_EQ(AcceptDisplay(options, c.owner), c.taken) << c.file;
        // The display is set even when the authority file is refused; the returned value speaks of
        // the authority file alone.
        EXPECT_STREQ(std::getenv("DISPLAY"), ":5");
        const char* authority = std::getenv("XAUTHORITY");
        EXPECT_EQ(authority != nullptr, c.taken) << c.file;
        // X reads the file that was checked, even when the path is taken over since.
        if (authority) {
            // read_symlink succeeds on links alone, so XAUTHORITY must hold a link that leads to
            // the checked file, not the path that was passed in.
            EXPECT_EQ(fs::read_symlink(authority), own);
        }
    }
    unsetenv("DISPLAY");
    unsetenv("XAUTHORITY");
}

TEST(LocaleHandOver, IsReadOnlyFromTheOwnersPrivateFolderAndAmongTheBundlesLocalizations) {
    const TempFolder runtime("sweeptor-runtime");
    // The mode is set outright because the hand-over depends on it: with the folder open to
    // others, the write at the end of this test is refused.
    chmod(runtime.path().c_str(), 0700);
    const std::vector<std::string> localizations = {"English", "German"};
    const uid_t me = geteuid();
    ASSERT_TRUE(WriteLocaleHandOver(runtime.path().string(), "German"));
    EXPECT_EQ(ReadLocaleHandOver(runtime.path().string(), me, localizations), "German");
    // The same hand-over is no one's when the folder belongs to a user other than the expected
    // one.
    EXPECT_EQ(ReadLocaleHandOver(runtime.path().string(), me + 1, localizations), std::nullopt);
    // Written again, the old name goes.
    ASSERT_TRUE(WriteLocaleHandOver(runtime.path().string(), "English"));
    EXPECT_EQ(ReadLocaleHandOver(runtime.path().string(), me, localizations), "English");
    // The name must not lead out of the hand-over folder.
    EXPECT_FALSE(WriteLocaleHandOver(runtime.path().string(), "../x"));

    const fs::path folder = runtime / kHandOverFolderName;
    // "English" is still in place from the write above, so the mode alone makes the read come back
    // empty.
    chmod(folder.c_str(), 0777);
    EXPECT_EQ(ReadLocaleHandOver(runtime.path().string(), me, localizations), std::nullopt);
    chmod(folder.c_str(), 0700);
    // The writer takes a name it does not know; the reader holds it against the bundle's
    // localizations and drops it.
    ASSERT_TRUE(WriteLocaleHandOver(runtime.path().string(), "Klingon"));
    EXPECT_EQ(ReadLocaleHandOver(runtime.path().string(), me, localizations), std::nullopt);

    // A link in place of the folder is nobody's hand-over.
    const TempFolder elsewhere("sweeptor-planted");
    // The planted file bears a listed localization's name, so a reader that followed the link
    // would find something to accept.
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
    // The whole text must be digits: no sign, no leading space, no trailing letter. 4294967295 is
    // the largest 32-bit value, the same as uid_t(-1), which system calls take as "no user";
    // 99999999999 does not fit in 32 bits at all.
    for (const char* bad : {"1000x", "-1", " 1000", "4294967295", "99999999999"})
        EXPECT_EQ(InvokingUser(bad), std::nullopt) << bad;
}

TEST(SweeptorSettings, PicksTheBundleLocalizationForTheUsersLanguages) {
    const std::vector<std::string> localizations = {"English", "German"};
    // The region does not matter: "de_DE" finds German. Languages are tried in the user's order,
    // so with no French at hand "fr_FR, en_GB" moves on to English. A localization's own name is
    // accepted as well.
    EXPECT_EQ(LocalizationFor({"de_DE"}, localizations), "German");
    EXPECT_EQ(LocalizationFor({"fr_FR", "en_GB"}, localizations), "English");
    EXPECT_EQ(LocalizationFor({"ja"}, localizations), std::nullopt);
    EXPECT_EQ(LocalizationFor({"German"}, localizations), "German");
    // With no language set (LANG unset) the process's own texts are English ones.
    EXPECT_EQ(OwnLocalizationFor({}, localizations), "English");
    // Unlike LocalizationFor, which returns nothing for "ja", this falls back to English, but not
    // to a localization the bundle lacks, as the last case shows.
    EXPECT_EQ(OwnLocalizationFor({"ja"}, localizations), "English");
    EXPECT_EQ(OwnLocalizationFor({"de"}, localizations), "German");
    EXPECT_EQ(OwnLocalizationFor({}, {"German"}), std::nullopt);
}

TEST(SweeptorSettings, ReadsTheBundlesKeysResourcesAndReceiptsFolder) {
    const TempFolder folder("sweeptor-bundle");
    folder.file("Sweeptor.app/Contents/Info.plist",
                "<plist><dict><key>CFBundleExecutable</key><string>Sweeptor</string>"
                "<key>OvNeedAuthorization</key><true/><key>OvAppTerminateWaitTime</key><integer>2</integer></"
                "dict></plist>");
    // The integer between the two strings is skipped, not turned into text, and does not spoil the
    // rest of the list.
    folder.file("Sweeptor.app/Contents/Resources/SearchPaths.plist",
                "<plist><array><string>/a</string><integer>3</integer><string>/b</string></array></plist>");
    folder.file("Sweeptor.app/Contents/Resources/SearchExtensions.plist",
                "<plist><array><string>ovuninst</string></array></plist>");
    // The root folder is written with a trailing slash and must come back without it, as
    // "/r/root".
    folder.file("Sweeptor.app/Contents/Resources/Constants.strings",
                "\"ReceiptsDirectory\" = \"/r/receipts\";\n\"RootFolder\" = \"/r/root/\";\n");
    folder.file("Sweeptor.app/Contents/Resources/German.lproj/Localizable.strings",
                "\"NO_UI_MODE\" = \"ohne Fenster\";\n");
    const auto bundle = orvel::Bundle::open(folder / "Sweeptor.app");
    ASSERT_TRUE(bundle);
    const SweeptorSettings settings = LoadSettings(*bundle);
    EXPECT_TRUE(settings.needAuthorization);
    EXPECT_EQ(settings.waitTime, std::chrono::seconds(2));
    EXPECT_EQ(settings.searchPaths, (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(settings.extensions, std::vector<std::string>{"ovuninst"});
    EXPECT_EQ(settings.receiptsFolder, "/r/receipts");
    EXPECT_EQ(RootFolderOf(*bundle), "/r/root");
    // The receipts folder is also entered among the protected folders, so both settings must come
    // from the same key.
    EXPECT_EQ(settings.protectedFolders.receiptsFolder, "/r/receipts");
    // The list follows the .lproj folders in the bundle; German.lproj is the one made here, so
    // English does not appear.
    EXPECT_EQ(settings.localizations, std::vector<std::string>{"German"});
    EXPECT_EQ(Texts(*bundle, "German")("NO_UI_MODE"), "ohne Fenster");
    // A key without a text comes back as itself, so a gap in the translation shows as the key and
    // not as an empty label.
    EXPECT_EQ(Texts(*bundle, "German")("MISSING"), "MISSING");
}

}  // namespace
}  // namespace sweeptor
