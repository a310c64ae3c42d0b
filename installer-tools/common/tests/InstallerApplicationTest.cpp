/*
 * Checks how an installer application picks its localization, replaces words in its texts and
 * finds its files. The fixture builds a bundle with an English and a Japanese table in a temporary
 * Tools folder, next to the UtilityPreference.plist that leads to installer.plist. Tests write the
 * property lists they need and then make an application through the helper, which also calls
 * awake(). The last test swaps scripts in as the nested Lingprobe and looks at what their output
 * turns into.
 */
#include "InstallerTools/InstallerApplication.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "orvel/plist.h"
#include "orvel/users.h"

namespace {

using orvel::Value;

// An installer application's bundle in a tools folder, with its texts and preferences.
class InstallerApplicationTest : public ::testing::Test {
protected:
    // The language variables are cleared so that the results do not depend on the machine running
    // the tests. The utility file sends TemporaryPlistPath into the temporary folder, which keeps
    // the tests away from the default place in /tmp.
    InstallerApplicationTest() : folder_("insttools") {
        // The bundle's own lookup follows these; none names a language here.
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) ::unsetenv(name);
        ::setenv("LANG", "C", 1);
        app_ = folder_.folder("Tools/Alerion.app");
        folder_.file(
            "Tools/Alerion.app/Contents/Info.plist",
            "<plist><dict><key>CFBundleDevelopmentRegion</key><string>English</string></dict></plist>");
        folder_.file("Tools/Alerion.app/Contents/Resources/English.lproj/Localizable.strings",
                     "\"Hello\" = \"Hello PRODUCT\";\n\"Only\" = \"english only\";\n");
        folder_.file("Tools/Alerion.app/Contents/Resources/Japanese.lproj/Localizable.strings",
                     "\"Hello\" = \"こんにちは product\";\n");
        utility(Value::Dictionary{{"TemporaryPlistPath", Value((folder_ / "installer.plist").string())}});
    }
    // ASSERT_TRUE works only in functions returning void, and a failure leaves just this helper,
    // not the test that called it.
    void utility(const Value::Dictionary& values) {
        ASSERT_TRUE(orvel::writePlistFile(folder_ / "Tools/UtilityPreference.plist", Value(values)));
    }
    void installer(const Value::Dictionary& values) {
        ASSERT_TRUE(orvel::writePlistFile(folder_ / "installer.plist", Value(values)));
    }
    void preferences(const Value::Dictionary& values) {
        ASSERT_TRUE(orvel::writePlistFile(app_ / "Preferences.plist", Value(values)));
    }
    // Makes a new application on each call and wakes it before the test sees it, so files written
    // earlier are in place by then.
    std::unique_ptr<insttools::InstallerApplication> application(
        const std::string& defaultLocalization = "English") {
        auto made = std::make_unique<insttools::InstallerApplication>(*orvel::Bundle::open(app_),
                                                                      defaultLocalization);
        made->awake();
        return made;
    }
    // Execute rights are needed for the script to be started; the last test takes them away again
    // to see the fallback.
    void probe(const std::string& script) {
        folder_.file("Tools/Alerion.app/Lingprobe.app/Contents/MacOS/Lingprobe", script);
        ::chmod((app_ / "Lingprobe.app/Contents/MacOS/Lingprobe").c_str(), 0755);
    }
    orvel::test::TempFolder folder_;
    std::filesystem::path app_;
};

TEST_F(InstallerApplicationTest, TextsFollowTheChosenLocalization) {
    const Value::Dictionary product{{"product", Value("Lumetra")}};
    // InstallerLproj wins over the default localization unless the preference is false: the third
    // row has Japanese in the file and still answers in English. A default may carry its ".lproj"
    // ending. "Only" is missing from the Japanese table, so the bundle's lookup gives the English
    // text; a key no table knows comes back as the text itself, with "product" replaced in it as
    // well.
    const struct {
        std::optional<std::string> installerLproj;
        std::optional<bool> localizeWithInstallLanguage;
        std::string defaultLocalization;
        std::optional<std::string_view> key;
        std::string text;
    } cases[] = {
        {"Japanese", std::nullopt, "English", "Hello", "こんにちは Lumetra"},
        {"English", std::nullopt, "Japanese", "Hello", "Hello Lumetra"},
        {"Japanese", false, "English", "Hello", "Hello Lumetra"},
        {"English", true, "Japanese.lproj", "Hello", "Hello Lumetra"},
        {std::nullopt, std::nullopt, "Japanese.lproj", "Hello", "こんにちは Lumetra"},
        // A localization the bundle lacks leaves no table: the bundle's own lookup answers.
        {"Klingon", std::nullopt, "Japanese", "Hello", "Hello Lumetra"},
        {"Japanese", std::nullopt, "English", "Only", "english only"},
        {"Japanese", std::nullopt, "English", "missing product key", "missing Lumetra key"},
        {"Japanese", std::nullopt, "English", std::nullopt, ""},
    };
    // Both files are set anew for each row. Removing installer.plist where no localization is
    // given keeps the previous row's choice from leaking in.
    for (const auto& c : cases) {
        if (c.installerLproj)
            installer({{"InstallerLproj", Value(*c.installerLproj)}});
        else
            std::filesystem::remove(folder_ / "installer.plist");
        Value::Dictionary prefs{{"FindAndReplace", Value(product)}};
        if (c.localizeWithInstallLanguage)
            prefs.emplace("AppLocalizeWithInstallLaunguage", Value(*c.localizeWithInstallLanguage));
        preferences(prefs);
        EXPECT_EQ(application(c.defaultLocalization)->localizedString(c.key), c.text)
            << c.installerLproj.value_or("-") << " " << c.defaultLocalization << " "
            << c.key.value_or("(none)");
    }
    // The same missing localization as in the table above, seen from the other side:
    // localizedString still answers, yet there is no table to hand out.
    installer({{"InstallerLproj", Value("Klingon")}});
    EXPECT_EQ(application()->localizedStrings(), nullptr);
}

TEST_F(InstallerApplicationTest, ReplacementsApplyInDictionaryOrderIgnoringCase) {
    // Each pair works on the result of the one before: "A a B" becomes "b b B" through the first
    // and "c c c" through the second. In "ab" the new "a" stays, as the pair for "a" has had its
    // turn. Searching "aaa" from its end replaces the last two letters and gives "ab"; from the
    // front it would be "ba". A replacement that is no string and an empty search text change
    // nothing.
    const struct {
        Value::Dictionary findAndReplace;
        std::string text;
        std::string replaced;
    } cases[] = {
        {{{"a", Value("b")}, {"b", Value("c")}}, "A a B", "c c c"},
        {{{"a", Value("x")}, {"b", Value("a")}}, "ab", "xa"},
        {{{"aa", Value("b")}}, "aaa", "ab"},  // found from the end
        {{{"Ü", Value("ue")}}, "über Über", "ueber ueber"},
        {{{"x", Value(true)}, {"", Value("y")}}, "x", "x"},
        {{}, "same", "same"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(insttools::replacedText(c.text, c.findAndReplace), c.replaced) << c.text;
}

TEST_F(InstallerApplicationTest, FindsItsFiles) {
    auto app = application();
    // An empty string names no file, rather than the Tools folder itself.
    EXPECT_EQ(app->fullpathOfString(""), std::nullopt);
    // A relative name starts from the folder that holds the application, and "x/.." is dropped
    // although no "x" exists there.
    EXPECT_EQ(app->fullpathOfString("x/../y.plist"), folder_ / "Tools/y.plist");
    EXPECT_EQ(app->fullpathOfString("/abs//p/"), std::filesystem::path("/abs/p"));
    EXPECT_EQ(app->installerPreferencesPath(), folder_ / "installer.plist");
    // The file is read once it is there, not before.
    std::filesystem::remove(folder_ / "installer.plist");
    // The same application is asked before and after the file appears, so a null answer must not
    // be remembered.
    EXPECT_EQ(app->installerPreferences(), nullptr);
    installer({{"InstallRegion", Value("JP")}});
    ASSERT_NE(app->installerPreferences(), nullptr);
    EXPECT_EQ(*app->installerPreferences()->at("InstallRegion").asString(), "JP");

    const std::string home = orvel::userAccountById(::geteuid())->home.string();
    const struct {
        std::string temporaryPlistPath;
        std::filesystem::path path;
    } cases[] = {
        {"", "/tmp/com.orvel.installer.plist"},
        {"~", home},
        {"~/inst.plist", home + "/inst.plist"},
        {"/a/./b/", "/a/b"},
    };
    // Each case needs a new application, made after the utility file has been rewritten.
    for (const auto& c : cases) {
        utility({{"TemporaryPlistPath", Value(c.temporaryPlistPath)}});
        EXPECT_EQ(application()->installerPreferencesPath(), c.path) << c.temporaryPlistPath;
    }
    // Without the utility file there is no TemporaryPlistPath, which leads to the same default as
    // an empty one.
    std::filesystem::remove(folder_ / "Tools/UtilityPreference.plist");
    EXPECT_EQ(application()->installerPreferencesPath(), "/tmp/com.orvel.installer.plist");
}

TEST_F(InstallerApplicationTest, DefaultLocalizationComesFromTheNestedProbe) {
    const auto bundle = *orvel::Bundle::open(app_);
    EXPECT_EQ(insttools::defaultLocalizationAtStartUp(bundle), "English");  // no probe: the bundle's own
    // The output is taken as it comes: the line feed after "German" stays, exit status 3 does not
    // matter, and no output gives an empty name. Only the bytes 0xFF 0xFE, which are not valid
    // UTF-8, lead back to the bundle's own English.
    const struct {
        std::string script;
        std::string localization;
    } cases[] = {
        {"#!/bin/sh\nprintf Japanese\n", "Japanese"},
        {"#!/bin/sh\nprintf 'German\\n'; exit 3\n", "German\n"},
        {"#!/bin/sh\nexit 0\n", ""},
        {"#!/bin/sh\nprintf '\\377\\376'\n", "English"},
    };
    for (const auto& c : cases) {
        probe(c.script);
        EXPECT_EQ(insttools::defaultLocalizationAtStartUp(bundle), c.localization) << c.script;
    }
    ::chmod((app_ / "Lingprobe.app/Contents/MacOS/Lingprobe").c_str(), 0644);
    // With mode 0644 the probe is there but cannot be started, not even by root, and that counts
    // like having none.
    EXPECT_EQ(insttools::defaultLocalizationAtStartUp(bundle), "English");
}

}  // namespace
