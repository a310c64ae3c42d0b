/*
 * Checks which language's texts, files and help page the application picks, and what it falls back
 * to when that language has none. Each test builds an application from an Environment with a
 * chosen locale and asks it for strings or paths. The help test also runs a small shell script in
 * place of the desktop's opener, so that the argument handed over can be read back from a file.
 */
#include <sys/stat.h>

#include <fstream>

#include "FileText.h"
#include "QuillonFixture.h"
#include "WaitFor.h"

namespace qn::test {
namespace {

class QNLanguageResourcesTest : public QuillonFixture {
protected:
    // The lookup takes a pointer to the key, so the text is first copied into a string that lives
    // through the call.
    std::string Text(const char* key, const char* language) {
        const std::string k = key;
        return application_->localizedStringForKey(&k, language);
    }
};

TEST_F(QNLanguageResourcesTest, TextsOfTheChosenLanguage) {
    // Set before the application is made. The locale is German, yet the texts that fall back to
    // the bundle's own localisation are expected in English.
    setenv("LANGUAGE", "en", 1);
    MakeApplication(Environment("de_DE"));
    struct Case {
        const char* key;
        const char* language;
        const char* expected;
    };
    const Case cases[] = {
        {"IDS_FIRMWARE_LENS", "DE", "Objektive"},
        {"IDS_FIRMWARE_LENS", "EN", "Lenses"},
        // An old key, mapped through the RC2 table.
        {"IDS_Err_CannotConnect", "DE",
         "Der Server war nicht erreichbar. Bitte versuchen Sie es später noch einmal."},
        // A key the German table lacks: the bundle's own localisation.
        {"IDS_Help", "DE", "Help"},
        // A language without a folder reads the bundle's own localisation.
        {"IDS_FIRMWARE_LENS", "FR", "Lenses"},
        {"IDS_UNKNOWN", "DE", "IDS_UNKNOWN"},
    };
    for (const auto& c : cases) EXPECT_EQ(Text(c.key, c.language), c.expected) << c.key << " " << c.language;
    // The variable belongs to the whole process and would otherwise carry over into later tests.
    unsetenv("LANGUAGE");
    // A null key gives an empty text, whereas an unknown key, as in the last case above, comes
    // back as itself.
    EXPECT_EQ(application_->localizedStringForKey(nullptr), "");
    EXPECT_EQ(application_->localizeFirmwareCategoryName(nullptr), "");
}

TEST_F(QNLanguageResourcesTest, FirmwareTitlesAndPaths) {
    QNApplication& application = MakeApplication(Environment("de_DE"));
    const std::string camera = "Camera", other = "Other";
    EXPECT_EQ(application.localizeFirmwareCategoryName(&camera), "Kameras");
    EXPECT_EQ(application.localizeFirmwareCategoryName(&other), "Other");
    EXPECT_EQ(application.lprojOfLanguage("DE"), "de");
    EXPECT_FALSE(application.lprojOfLanguage("FR"));
    const auto strings = application.pathForResource("Localizable.strings");
    ASSERT_TRUE(strings);
    EXPECT_EQ(strings->parent_path().filename(), "de.lproj");
    // A name that climbs out of the language folder with ".." gives no path.
    EXPECT_FALSE(application.pathForResource("../Info.plist", "", "DE"));
    EXPECT_EQ(application.pathForSharedSupport("Help.html"),
              application.resources().bundle().sharedSupportFolder() / "de.lproj" / "Help.html");
}

// The help page of the chosen language goes to the desktop's opener as one argument; a language
// without a page falls back to the framework's help.
TEST_F(QNLanguageResourcesTest, HelpOfTheChosenLanguage) {
    const std::filesystem::path opener = folder_.path() / "opener";
    // The script writes the number of its arguments and the first of them to a ".new" file and
    // then renames it. Since a rename is atomic, a reader that sees "opener.args" finds it
    // complete.
    std::ofstream(opener)
        << "#!/bin/sh\nprintf '%s\\n%s\\n' \"$#\" \"$1\" > \"$0.new\" && mv \"$0.new\" \"$0.args\"\n";
    ::chmod(opener.c_str(), 0755);
    struct Case {
        const char* locale;
        bool opened;
    } const cases[] = {{"de_DE", true}, {"en_US", true}, {"fr_FR", false}};
    for (const Case& c : cases) {
        QNSystemEnvironment environment = Environment(c.locale);
        environment.desktopOpener = opener;
        QNApplication& application = MakeApplication(environment);
        // Without this, the wait below could be met by the file from the previous language.
        std::filesystem::remove(folder_.path() / "opener.args");
        int standardHelp = 0;
        // showHelp either starts the opener and returns true, or calls the given fallback once and
        // returns false.
        EXPECT_EQ(application.showHelp([&] { ++standardHelp; }), c.opened) << c.locale;
        EXPECT_EQ(standardHelp, c.opened ? 0 : 1) << c.locale;
        if (!c.opened) continue;
        // The opener runs as a process of its own and may finish after showHelp has returned.
        ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(folder_.path() / "opener.args"); }))
            << c.locale;
        const std::string args = orvel::test::fileText(folder_.path() / "opener.args");
        const auto page = application.pathForSharedSupport("Help.html");
        ASSERT_TRUE(page && std::filesystem::is_regular_file(*page)) << c.locale;
        EXPECT_EQ(args, "1\n" + page->string() + "\n") << c.locale;
    }
    const std::vector<std::string> log = Log();
    // Only fr_FR fails among the three locales, hence exactly one line.
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(),
                      [](const std::string& line) { return line.starts_with("<!> failed to open help:"); }),
        1);
}

}  // namespace
}  // namespace qn::test
