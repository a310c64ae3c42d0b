/*
 * Tests the application helpers: version and language parsing, folder creation, bundle text
 * lookup, launching a tool and the special folders. Most tests build what they need in a temporary
 * folder. The language comes from the LANGUAGE variable and the folder root from a global setting;
 * both belong to the whole process, so tests that change them set them back.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>

#include <fstream>

#include "Adapter/AppUtilities.h"
#include "FileText.h"
#include "TempFolder.h"
#include "orvel/bundle.h"
#include "orvel/paths.h"
#include "orvel/processes.h"
#include "orvel/run_loop.h"

using namespace lumetra;
using orvel::test::TempFolder;
namespace fs = std::filesystem;

// A version text keeps at most its first two parts, and one without a dot stays whole. A kernel
// release gives its leading number, or 0 when it does not start with one.
TEST(AppUtilities, VersionTextAndKernelRelease) {
    EXPECT_EQ(versionTextFrom("2.1.0.3001"), "2.1");
    EXPECT_EQ(versionTextFrom("5"), "5");
    EXPECT_EQ(versionTextFrom("3.0"), "3.0");
    EXPECT_EQ(majorVersionFromRelease("15.6.0"), 15);
    EXPECT_EQ(majorVersionFromRelease("6.1.0-18-amd64"), 6);
    EXPECT_EQ(majorVersionFromRelease("unknown"), 0);
}

// Full names match in any case, and so does the code ja with or without a region. The refused
// "jav" and "Japan" show that a shared beginning is not enough.
TEST(AppUtilities, JapaneseLocalizationNames) {
    for (const char* yes : {"Japanese", "japanese", "JAPANESE", "ja", "ja_JP", "ja-JP"})
        EXPECT_TRUE(isJapaneseLanguage(yes)) << yes;
    for (const char* no : {"English", "en", "jav", "", "Japan"}) EXPECT_FALSE(isJapaneseLanguage(no)) << no;
    // The bytes C2 A5 are the yen sign in UTF-8, which display text uses in place of a backslash.
    EXPECT_EQ(fromDisplayText("C:\xC2\xA5x"), "C:\\x");
}

TEST(AppUtilities, IntermediateFoldersAndPathTests) {
    TempFolder temp;
    const fs::path file = temp.path() / "a/b/c.xml";
    // With true the last component is taken as a file name and only a/b is made; with false,
    // below, c.xml itself becomes a folder.
    createIntermediateFolders(file.string(), true);
    EXPECT_TRUE(fs::is_directory(temp.path() / "a/b"));
    EXPECT_FALSE(fs::exists(file));
    createIntermediateFolders(file.string(), false);
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_TRUE(pathExists(temp.path().string()));
    EXPECT_FALSE(pathExists(""));
    // The C string variant must take a null pointer and report that nothing exists there.
    EXPECT_FALSE(pathExistsCString(nullptr));
    EXPECT_FALSE(pathExists((temp.path() / "none").string()));
}

// Checks none, one and then both folders, so a helper that looked for only the first would fail at
// the second step.
TEST(AppUtilities, RequiredFrameworksNeedBoth) {
    TempFolder app;
    EXPECT_FALSE(requiredFrameworksPresent(app.path()));
    fs::create_directory(app.path() / "Ptpsock.framework");
    EXPECT_FALSE(requiredFrameworksPresent(app.path()));
    fs::create_directory(app.path() / "OvNimbrelLM7.framework");
    EXPECT_TRUE(requiredFrameworksPresent(app.path()));
}

// For a program inside an .app bundle the result is the folder holding the bundle; for any other
// program it is the program's own folder.
TEST(AppUtilities, ApplicationFolderIsTheOneAroundTheBundle) {
    EXPECT_EQ(applicationFolderOf("/opt/x/lib/orvel/Lumetra.app/Contents/MacOS/Lumetra"), "/opt/x/lib/orvel");
    EXPECT_EQ(applicationFolderOf("/opt/x/bin/tool"), "/opt/x/bin");
    EXPECT_FALSE(applicationFolder().empty());
}

TEST(AppUtilities, TextLookupInTheBundlesTable) {
    TempFolder temp;
    const fs::path resources = temp.path() / "Lumetra.app/Contents/Resources/en.lproj";
    fs::create_directories(resources);
    // One ordinary entry and one with an empty value, so that an empty translation can be told
    // apart from a missing key.
    std::ofstream(resources / "Localizable.strings")
        << "\"STR_ADHOC\" = \"Ad hoc\";\n\"STR_EMPTY\" = \"\";\n";
    const auto bundle = orvel::Bundle::open(temp.path() / "Lumetra.app");
    ASSERT_TRUE(bundle);
    setenv("LANGUAGE", "en", 1);
    EXPECT_EQ(Rc2LocalizedString(std::string("STR_ADHOC"), nullptr, &*bundle), "Ad hoc");
    // A missing key comes back as itself, an entry that is present but empty gives an empty text,
    // and no key at all gives no value.
    EXPECT_EQ(Rc2LocalizedString(std::string("STR_MISSING"), nullptr, &*bundle), "STR_MISSING");
    EXPECT_EQ(Rc2LocalizedString(std::string("STR_EMPTY"), nullptr, &*bundle), "");
    EXPECT_EQ(Rc2LocalizedString(std::nullopt, nullptr, &*bundle), std::nullopt);
    unsetenv("LANGUAGE");
    // A program outside an application bundle has no table: keys show as themselves.
    EXPECT_EQ(localizedText("STR_ADHOC"), "STR_ADHOC");
}

TEST(AppUtilities, NotifierLauncherStartsWithDashAAndIsReapedWhenItEnds) {
    TempFolder temp;
    // The tool does not exist yet, so the launch must report failure rather than a process ID.
    EXPECT_FALSE(launchNotifierLauncher(temp.path() / "LaunchQuillon"));
    const fs::path tool = temp.path() / "LaunchQuillon";
    // The script records its argument count and first argument in a file beside itself, which is
    // how the test sees the way it was called.
    std::ofstream(tool) << "#!/bin/sh\necho \"$#:$1\" > \"$(dirname \"$0\")/ran\"\n";
    fs::permissions(tool, fs::perms::owner_all);
    const auto pid = launchNotifierLauncher(tool);
    ASSERT_TRUE(pid);
    // Nobody waits for the tool, yet it leaves no zombie behind: the main loop hears it end.
    const auto reaped = [&] {
        // waitid fails with ECHILD once the child has been collected. WNOHANG keeps the probe from
        // blocking, and WNOWAIT leaves an ended child in place, so the probe cannot do the reaping
        // it is checking for.
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(*pid), &info, WEXITED | WNOHANG | WNOWAIT) == -1 &&
               errno == ECHILD;
    };
    // The loop has to run here, because the child's end is handled in it. It returns as soon as
    // the probe succeeds and gives up after twenty seconds.
    EXPECT_TRUE(orvel::RunLoop::main().runUntil(reaped, std::chrono::seconds(20)));
    // Exactly one argument, -a. Reading the file is sound at this point because the script has
    // already ended.
    EXPECT_EQ(orvel::test::fileText(temp.path() / "ran"), "1:-a\n");
}

namespace {

// An application bundle with a strings table in each of the given localizations.
fs::path bundleWith(const fs::path& folder, std::initializer_list<const char*> localizations) {
    const fs::path app = folder / "Lumetra.app";
    for (const char* localization : localizations) {
        const fs::path lproj = app / "Contents/Resources" / (std::string(localization) + ".lproj");
        fs::create_directories(lproj);
        // Each table holds its own localization's name as the value, so a lookup shows which table
        // answered.
        std::ofstream(lproj / "Localizable.strings") << "\"STR_LANGUAGE\" = \"" << localization << "\";\n";
    }
    return app;
}

// Sets the language list for one scope. The destructor removes the variable rather than restoring
// an earlier value, so two of these must not be nested.
struct Languages {
    explicit Languages(const char* languages) { setenv("LANGUAGE", languages, 1); }
    ~Languages() { unsetenv("LANGUAGE"); }
};

}  // namespace

// The answer depends on the user's ordered list and on what the bundle offers: the first language
// in the list that the bundle has decides.
TEST(AppUtilities, JapaneseIsTheBundlesPreferredLocalizationNotTheUsersFirstLanguage) {
    struct Case {
        const char* languages;
        std::initializer_list<const char*> localizations;
        bool japanese;
    } cases[] = {
        {"ja", {"en"}, false},  // the application shows English: no yen sign
        {"ja", {"en", "Japanese"}, true},
        {"de:ja", {"en", "Japanese"}, true},  // no German texts: the Japanese ones are shown
        {"en:ja", {"en", "ja"}, false},
    };
    for (const Case& c : cases) {
        TempFolder temp;
        const auto bundle = orvel::Bundle::open(bundleWith(temp.path(), c.localizations));
        ASSERT_TRUE(bundle);
        // Set after the bundle is opened, so the test relies on the language being looked up at
        // the call.
        Languages languages(c.languages);
        EXPECT_EQ(isJapaneseLocalizationOf(&*bundle), c.japanese) << c.languages;
    }
}

// Looks up the same key under two languages, then changes a file behind the bundle's back. The
// German result shows that tables are kept apart by language, and the last lookup shows that the
// English one is kept.
TEST(AppUtilities, TextLookupReadsEachTableOncePerLanguage) {
    TempFolder temp;
    const fs::path app = bundleWith(temp.path(), {"en", "de"});
    const auto bundle = orvel::Bundle::open(app);
    ASSERT_TRUE(bundle);
    {
        // The inner scope ends this setting before the next one begins.
        Languages english("en");
        EXPECT_EQ(Rc2LocalizedString(std::string("STR_LANGUAGE"), nullptr, &*bundle), "en");
    }
    {
        Languages german("de");
        EXPECT_EQ(Rc2LocalizedString(std::string("STR_LANGUAGE"), nullptr, &*bundle), "de");
    }
    // Tables do not change while the application runs: what was read once is not read again.
    std::ofstream(app / "Contents/Resources/en.lproj/Localizable.strings")
        << "\"STR_LANGUAGE\" = \"changed\";\n";
    Languages english("en");
    // The old text is expected although the file now says "changed".
    EXPECT_EQ(Rc2LocalizedString(std::string("STR_LANGUAGE"), nullptr, &*bundle), "en");
}

// Each helper must return the folder the paths module gives for the same user and root.
TEST(AppUtilities, SpecialFoldersComeFromThePathsModule) {
    TempFolder root;
    // Moves all special folders below the temporary folder, so the test neither reads nor creates
    // anything in the real ones.
    orvel::paths::setRoot(root.path());
    const auto folders = orvel::paths::userFolders(getuid());
    ASSERT_TRUE(folders);
    // The same Preferences folder the transfer plug-in reads Lumetra.pref from, made when missing.
    EXPECT_EQ(userPreferencesFolder(), folders->preferences.string());
    EXPECT_TRUE(fs::is_directory(folders->preferences));
    EXPECT_EQ(userApplicationSupportFolder(), folders->applicationSupport.string());
    EXPECT_EQ(userPicturesFolder(), folders->pictures.string());
    // Asking for the path, just above, must not create the folder, in contrast to Preferences.
    EXPECT_FALSE(fs::exists(folders->pictures)) << "the Pictures folder is not made";
    EXPECT_EQ(localPreferencesFolder(), (root.path() / "var/lib/orvel/Preferences").string());
    EXPECT_EQ(localApplicationSupportFolder(), (root.path() / "var/lib/orvel/Application Support").string());
    EXPECT_TRUE(fs::is_directory(root.path() / "var/lib/orvel/Application Support"));
    // The root is global; an empty path ends the redirection before later tests run.
    orvel::paths::setRoot({});
}
