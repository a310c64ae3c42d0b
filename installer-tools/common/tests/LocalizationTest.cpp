/*
 * Checks how a user's language is found, which localization folder of a bundle serves a list of
 * languages, and which strings count as plain folder names. The first two tests write small file
 * trees into temporary folders and compare the answers with the expected ones. The language test
 * also points orvel::paths at its temporary folder; that root is shared state, set before any
 * account folder is asked for and cleared at the end of each pass.
 */
#include "InstallerTools/Localization.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "orvel/paths.h"

namespace {

// The files of one case below a test root.
struct Files {
    // A null pointer means that the file is not written at all, which is a different case from a
    // file that names no language.
    const char* localeConf;
    const char* accountsService;
    const char* defaultLocale;
    // Goes to userLanguage as an argument, so the test leaves its own process environment alone.
    const char* lang;
};

TEST(Localization, UserLanguageComesFromTheFirstPlaceThatNamesOne) {
    // The real account is needed because its uid selects the preferences folder and its name the
    // AccountsService file.
    const auto user = *orvel::userAccountById(::geteuid());
    const struct {
        Files files;
        // Encoding and modifier are cut off: "es_ES.UTF-8@euro" gives "es_ES". "C" and "POSIX"
        // name no language, so the search goes on or ends with nothing.
        std::optional<std::string> language;
    } cases[] = {
        {{"LANG=de_DE.UTF-8\n", "[User]\nLanguage=fr_FR.UTF-8\n", "LANG=ja_JP.UTF-8\n", "es_ES.UTF-8"},
         "de_DE"},
        {{"LC_TIME=en_GB\nLANG=\"it_IT.UTF-8\"\n", nullptr, nullptr, nullptr}, "it_IT"},
        {{"LANG=C\n", "[User]\nLanguage=fr_FR.UTF-8\n", nullptr, nullptr}, "fr_FR"},
        {{nullptr, "[User]\nLanguage=fr_FR.UTF-8\n", "LANG=ja_JP.UTF-8\n", nullptr}, "fr_FR"},
        {{nullptr, "[Other]\nLanguage=fr_FR\n[User]\nXSession=x\n", "LANG=ja_JP.UTF-8\n", nullptr}, "ja_JP"},
        {{nullptr, "[User]\nLanguage=\n", "LANG='ja_JP.UTF-8'\n", nullptr}, "ja_JP"},
        {{nullptr, nullptr, "# nothing\n", "es_ES.UTF-8@euro"}, "es_ES"},
        // Files saved with CR LF line ends say the same.
        {{"LANG=de\r\n", nullptr, "LANG=ja_JP.UTF-8\n", nullptr}, "de"},
        {{nullptr, "[User]\r\nLanguage=\"fr_FR\"\r\n", "LANG=ja_JP.UTF-8\n", nullptr}, "fr_FR"},
        {{nullptr, nullptr, nullptr, "POSIX"}, std::nullopt},
        {{nullptr, nullptr, nullptr, nullptr}, std::nullopt},
    };
    for (const auto& c : cases) {
        // A new folder for each case keeps the files of an earlier case from answering for a later
        // one.
        const orvel::test::TempFolder root("localization");
        orvel::paths::setRoot(root.path());
        const auto folders = *orvel::paths::accountFolders(user.uid);
        // TempFolder::file is given a path below the folder, so the root is taken off the
        // preferences path again.
        if (c.files.localeConf)
            root.file((folders.preferences / "locale.conf").lexically_relative(root.path()),
                      c.files.localeConf);
        if (c.files.accountsService)
            root.file("var/lib/AccountsService/users/" + user.name, c.files.accountsService);
        if (c.files.defaultLocale) root.file("etc/default/locale", c.files.defaultLocale);
        EXPECT_EQ(insttools::userLanguage(user, c.files.lang), c.language)
            << (c.files.localeConf ? c.files.localeConf : "-") << " | "
            << (c.files.lang ? c.files.lang : "-");
        // Reached after a mismatch too, since EXPECT_EQ does not leave the loop; the root is reset
        // before the folder object goes out of scope.
        orvel::paths::setRoot({});
    }
}

TEST(Localization, PreferredLocalizationIsAFolderOfTheBundle) {
    const orvel::test::TempFolder folder("localization");
    folder.file("Probe.app/Contents/Info.plist",
                "<plist><dict><key>CFBundleDevelopmentRegion</key><string>English</string></dict></plist>");
    for (const char* lproj : {"English", "German", "ja"})
        folder.file(std::string("Probe.app/Contents/Resources/") + lproj + ".lproj/Localizable.strings",
                    "\"a\"=\"b\";");
    const auto bundle = *orvel::Bundle::open(folder / "Probe.app");
    // "de_DE" has to reach the folder "German", and {"fr_FR", "de"} passes over the missing
    // French. Without a match, or with no languages, the answer is English, the development region
    // in Info.plist.
    const struct {
        std::vector<std::string> languages;
        std::optional<std::string> localization;
    } cases[] = {
        {{"de_DE"}, "German"},  {{"ja_JP"}, "ja"}, {{"fr_FR", "de"}, "German"},
        {{"fr_FR"}, "English"}, {{}, "English"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(insttools::preferredLocalization(bundle, c.languages), c.localization)
            << ::testing::PrintToString(c.languages);
    // With no .lproj folder in the bundle there is nothing to prefer, even though a strings file
    // lies directly in Resources.
    const orvel::test::TempFolder bare("localization");
    bare.file("Bare.app/Contents/Resources/Localizable.strings", "\"a\"=\"b\";");
    const std::vector<std::string> german{"de"};
    EXPECT_EQ(insttools::preferredLocalization(*orvel::Bundle::open(bare / "Bare.app"), german),
              std::nullopt);
}

TEST(Localization, OnlyPlainFolderNamesCount) {
    for (const char* name : {"German", "German.lproj", "de_DE", "Help Book", ".hidden"})
        EXPECT_TRUE(insttools::isPlainFolderName(name)) << name;
    // One character over the longest accepted name; 255 characters pass below.
    const std::string tooLong(256, 'a');
    // The length 3 keeps the NUL inside the view; without it the text would end at "a", a plain
    // name.
    for (std::string_view name :
         {std::string_view(""), std::string_view("."), std::string_view(".."), std::string_view("../German"),
          std::string_view("a/b"), std::string_view("/etc"), std::string_view("x..y"),
          std::string_view("a\0b", 3), std::string_view(tooLong)})
        EXPECT_FALSE(insttools::isPlainFolderName(name)) << name;
    EXPECT_TRUE(insttools::isPlainFolderName(std::string(255, 'a')));
}

}  // namespace
