#include "QuillonFixture.h"

namespace qn::test {
namespace {

class QNLanguageResourcesTest : public QuillonFixture {
protected:
    std::string Text(const char* key, const char* language) {
        const std::string k = key;
        return application_->localizedStringForKey(&k, language);
    }
};

TEST_F(QNLanguageResourcesTest, TextsOfTheChosenLanguage) {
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
    unsetenv("LANGUAGE");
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
    EXPECT_FALSE(application.pathForResource("../Info.plist", "", "DE"));
    EXPECT_EQ(application.pathForSharedSupport("Help.html"),
              application.resources().bundle().sharedSupportFolder() / "de.lproj" / "Help.html");
}

}  // namespace
}  // namespace qn::test
