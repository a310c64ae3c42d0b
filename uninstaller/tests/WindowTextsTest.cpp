/*
 * Checks how window texts are looked up and filled in. FillPlaceholders is tested alone on a table
 * of formats; WindowTexts is tested on a small bundle with an English and a German table, with and
 * without a localization handed over.
 */
#include <gtest/gtest.h>

#include "TempFolder.h"
#include "WindowTexts.h"

namespace sweeptor {
namespace {

// Plain placeholders take the values in turn, numbered ones count from 1, and "%%" gives one
// percent sign. A placeholder without a value stays as written. In the last case the value itself
// holds placeholders, which must not be filled again.
TEST(WindowTexts, PlaceholdersTakeTheValuesAndNothingElse) {
    const struct {
        const char* format;
        std::vector<std::string> values;
        const char* expected;
    } cases[] = {
        {"Uninstalling %@…", {"Nimbrel"}, "Uninstalling Nimbrel…"},
        {"%2$@ of %1$@", {"Nimbrel", "Nimbrel.app"}, "Nimbrel.app of Nimbrel"},
        {"%@ and %@", {"a", "b"}, "a and b"},
        {"100%% %@", {"done"}, "100% done"},
        // A translated text is no C format: these stay as written, and no value is read past the end.
        {"%s %d %n %@ %@", {"one"}, "%s %d %n one %@"},
        {"%3$@ %9$@", {"a"}, "%3$@ %9$@"},
        {"trailing %", {}, "trailing %"},
        {"%@", {"%@ %1$@"}, "%@ %1$@"},
    };
    for (const auto& c : cases) EXPECT_EQ(FillPlaceholders(c.format, c.values), c.expected) << c.format;
}

class WindowTextsBundle : public ::testing::Test {
protected:
    // German lacks ONLY_OWN on purpose, so that a lookup there has to fall back to the English
    // table.
    WindowTextsBundle() {
        folder_.file("T.app/Contents/Info.plist", "<plist><dict></dict></plist>");
        folder_.file("T.app/Contents/Resources/English.lproj/Localizable.strings",
                     "\"A\" = \"English A %@\";\n\"ONLY_OWN\" = \"own text\";\n");
        folder_.file("T.app/Contents/Resources/German.lproj/Localizable.strings",
                     "\"A\" = \"Deutsch A %@\";\n");
    }
    orvel::Bundle bundle() const { return *orvel::Bundle::open(folder_ / "T.app"); }
    orvel::test::TempFolder folder_{"sweeptor-texts"};
};

TEST_F(WindowTextsBundle, TheHandedOverTableComesFirstThenTheOwnTextWithoutTheValue) {
    // German is the handed-over table and English the process's own. A key found in neither comes
    // back as it is, and an empty key gives an empty text even with values.
    const WindowTexts texts(bundle(), std::string("German"), std::string("English"));
    EXPECT_EQ(texts.localizedString(""), "");
    EXPECT_EQ(texts.localizedString("", {"x"}), "");
    EXPECT_EQ(texts.localizedString("A", {"Nimbrel"}), "Deutsch A Nimbrel");
    EXPECT_EQ(texts.localizedString("ONLY_OWN"), "own text");
    // Missing from the handed-over table: the process's own text, without the value.
    EXPECT_EQ(texts.localizedString("ONLY_OWN", {"Nimbrel"}), "own text");
    EXPECT_EQ(texts.localizedString("NOWHERE", {"Nimbrel"}), "NOWHERE");
    // localize reads the own table, past the German one, and leaves the placeholder unfilled.
    EXPECT_EQ(texts.localize("A"), "English A %@");
}

TEST_F(WindowTextsBundle, WithoutAHandOverTheOwnLocalizationSpeaks) {
    const WindowTexts texts(bundle(), std::nullopt, std::nullopt);
    EXPECT_EQ(texts.localizedString("A", {"x"}), "English A x");
}

}  // namespace
}  // namespace sweeptor
