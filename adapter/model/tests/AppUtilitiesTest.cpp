#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>

#include "Adapter/AppUtilities.h"
#include "FileText.h"
#include "TempFolder.h"
#include "orvel/bundle.h"
#include "orvel/paths.h"
#include "orvel/processes.h"

using namespace lumetra;
using orvel::test::TempFolder;
namespace fs = std::filesystem;

TEST(AppUtilities, VersionTextAndKernelRelease) {
    EXPECT_EQ(versionTextFrom("2.1.0.3001"), "2.1");
    EXPECT_EQ(versionTextFrom("5"), "5");
    EXPECT_EQ(versionTextFrom("3.0"), "3.0");
    EXPECT_EQ(majorVersionFromRelease("15.6.0"), 15);
    EXPECT_EQ(majorVersionFromRelease("6.1.0-18-amd64"), 6);
    EXPECT_EQ(majorVersionFromRelease("unknown"), 0);
}

TEST(AppUtilities, JapaneseLocalizationNames) {
    for (const char* yes : {"Japanese", "japanese", "JAPANESE", "ja", "ja_JP", "ja-JP"})
        EXPECT_TRUE(isJapaneseLanguage(yes)) << yes;
    for (const char* no : {"English", "en", "jav", "", "Japan"}) EXPECT_FALSE(isJapaneseLanguage(no)) << no;
    EXPECT_EQ(fromDisplayText("C:\xC2\xA5x"), "C:\\x");
}

TEST(AppUtilities, IntermediateFoldersAndPathTests) {
    TempFolder temp;
    const fs::path file = temp.path() / "a/b/c.xml";
    createIntermediateFolders(file.string(), true);
    EXPECT_TRUE(fs::is_directory(temp.path() / "a/b"));
    EXPECT_FALSE(fs::exists(file));
    createIntermediateFolders(file.string(), false);
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_TRUE(pathExists(temp.path().string()));
    EXPECT_FALSE(pathExists(""));
    EXPECT_FALSE(pathExistsCString(nullptr));
    EXPECT_FALSE(pathExists((temp.path() / "none").string()));
}

TEST(AppUtilities, RequiredFrameworksNeedBoth) {
    TempFolder app;
    EXPECT_FALSE(requiredFrameworksPresent(app.path()));
    fs::create_directory(app.path() / "Ptpsock.framework");
    EXPECT_FALSE(requiredFrameworksPresent(app.path()));
    fs::create_directory(app.path() / "OvNimbrelLM7.framework");
    EXPECT_TRUE(requiredFrameworksPresent(app.path()));
}

TEST(AppUtilities, ApplicationFolderIsTheOneAroundTheBundle) {
    EXPECT_EQ(applicationFolderOf("/opt/x/lib/orvel/Lumetra.app/Contents/MacOS/Lumetra"), "/opt/x/lib/orvel");
    EXPECT_EQ(applicationFolderOf("/opt/x/bin/tool"), "/opt/x/bin");
    EXPECT_FALSE(applicationFolder().empty());
}

TEST(AppUtilities, TextLookupInTheBundlesTable) {
    TempFolder temp;
    const fs::path resources = temp.path() / "Lumetra.app/Contents/Resources/en.lproj";
    fs::create_directories(resources);
    std::ofstream(resources / "Localizable.strings")
        << "\"STR_ADHOC\" = \"Ad hoc\";\n\"STR_EMPTY\" = \"\";\n";
    const auto bundle = orvel::Bundle::open(temp.path() / "Lumetra.app");
    ASSERT_TRUE(bundle);
    setenv("LANGUAGE", "en", 1);
    EXPECT_EQ(Rc2LocalizedString(std::string("STR_ADHOC"), nullptr, &*bundle), "Ad hoc");
    EXPECT_EQ(Rc2LocalizedString(std::string("STR_MISSING"), nullptr, &*bundle), "STR_MISSING");
    EXPECT_EQ(Rc2LocalizedString(std::string("STR_EMPTY"), nullptr, &*bundle), "");
    EXPECT_EQ(Rc2LocalizedString(std::nullopt, nullptr, &*bundle), std::nullopt);
    unsetenv("LANGUAGE");
    // A program outside an application bundle has no table: keys show as themselves.
    EXPECT_EQ(localizedText("STR_ADHOC"), "STR_ADHOC");
}

TEST(AppUtilities, NotifierLauncherStartsWithDashA) {
    TempFolder temp;
    EXPECT_FALSE(launchNotifierLauncher(temp.path() / "LaunchQuillon"));
    const fs::path tool = temp.path() / "LaunchQuillon";
    std::ofstream(tool) << "#!/bin/sh\necho \"$#:$1\" > \"$(dirname \"$0\")/ran\"\n";
    fs::permissions(tool, fs::perms::owner_all);
    const auto pid = launchNotifierLauncher(tool);
    ASSERT_TRUE(pid);
    EXPECT_EQ(orvel::waitForExit(*pid), 0);
    EXPECT_EQ(orvel::test::fileText(temp.path() / "ran"), "1:-a\n");
}

TEST(AppUtilities, SpecialFoldersComeFromThePathsModule) {
    TempFolder root;
    orvel::paths::setRoot(root.path());
    const auto folders = orvel::paths::userFolders(getuid());
    ASSERT_TRUE(folders);
    // The same Preferences folder the transfer plug-in reads Lumetra.pref from, made when missing.
    EXPECT_EQ(userPreferencesFolder(), folders->preferences.string());
    EXPECT_TRUE(fs::is_directory(folders->preferences));
    EXPECT_EQ(userApplicationSupportFolder(), folders->applicationSupport.string());
    EXPECT_EQ(userPicturesFolder(), folders->pictures.string());
    EXPECT_FALSE(fs::exists(folders->pictures)) << "the Pictures folder is not made";
    EXPECT_EQ(localPreferencesFolder(), (root.path() / "var/lib/orvel/Preferences").string());
    EXPECT_EQ(localApplicationSupportFolder(), (root.path() / "var/lib/orvel/Application Support").string());
    EXPECT_TRUE(fs::is_directory(root.path() / "var/lib/orvel/Application Support"));
    orvel::paths::setRoot({});
}
