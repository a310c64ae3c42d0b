// The string search over tables and bundles: the order it asks in and which answer wins.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <map>
#include <string>
#include <vector>

#include "Rc2/Rc2LocalizedStringSearch.h"
#include "TempFolder.h"

namespace {

// Where a lookup went: "<bundle folder name or main>/<table or default>".
std::string Place(const char* table, const orvel::Bundle* bundle) {
    // A null bundle means the main one and a null table the default one, so both defaults read
    // "main/default".
    return (bundle ? bundle->path().filename().string() : std::string("main")) + "/" +
           (table ? table : "default");
}

// Replaces the real lookup with one that writes down where it is asked, so tests can check the
// order of questions as well as the answer.
class StringSearchTest : public testing::Test {
protected:
    // Answers from `answers` by place, the key itself elsewhere; every question is journalled.
    Rc2ScopedStringLookup recording(std::map<std::string, std::string> answers) {
        // The answers are captured by value and outlive this call, but `this` is a plain pointer.
        // The returned object is scoped: keep it in a local of the test, which ends before the
        // fixture does.
        return Rc2ScopedStringLookup(
            [this, answers](const std::optional<std::string>& key, const char* table,
                            const orvel::Bundle* bundle) -> std::optional<std::string> {
                const std::string place = Place(table, bundle);
                // Written down before the key is looked at, so even a question without a key would
                // show up. The test for a missing key relies on that.
                asked.push_back(place);
                if (!key) return std::nullopt;
                const auto found = answers.find(place);
                // Handing back the key is how a table says it has no translation; the search goes
                // on when the answer equals the key.
                return found == answers.end() ? *key : found->second;
            });
    }

    // Has to stay above the bundles: members are initialised in order of declaration, and both
    // bundles are opened inside this folder.
    orvel::test::TempFolder folder{"rc2-search"};
    orvel::Bundle bundleX = *orvel::Bundle::open(folder.folder("X.bundle"));
    orvel::Bundle bundleY = *orvel::Bundle::open(folder.folder("Y.bundle"));
    std::vector<std::string> asked;
};

}  // namespace

TEST_F(StringSearchTest, AsksBundlesTablesThenTheMainBundleAndTheFirstDifferentAnswerWins) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> answers;
        std::optional<std::string> result;
        std::vector<std::string> asked;
    };
    // The complete round for one bundle and two tables: named tables first, then the default
    // table, for the bundle and again for the main bundle. It is expected when nothing translates
    // the key or just the last place does.
    const std::vector<std::string> all = {"X.bundle/A", "X.bundle/B", "X.bundle/default",
                                          "main/A",     "main/B",     "main/default"};
    const std::vector<Case> cases = {
        {"no table knows the key: the key", {}, "KEY", all},
        {"the main default table is asked last", {{"main/default", "Main"}}, "Main", all},
        {"X's default table beats the main bundle's table A",
         {{"X.bundle/default", "X default"}, {"main/A", "Main A"}},
         "X default",
         {"X.bundle/A", "X.bundle/B", "X.bundle/default"}},
        {"a translation equal to its key falls through to the next table",
         {{"X.bundle/A", "KEY"}, {"X.bundle/B", "X B"}},
         "X B",
         {"X.bundle/A", "X.bundle/B"}},
        {"the first table of the first bundle wins",
         {{"X.bundle/A", "X A"}, {"X.bundle/B", "X B"}},
         "X A",
         {"X.bundle/A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The journal belongs to the fixture and would otherwise grow from case to case.
        asked.clear();
        // Held for the length of one pass, so each case is answered from its own map.
        const auto lookup = recording(c.answers);
        EXPECT_EQ(Rc2LocalizedStringSearch("KEY", std::vector<std::string>{"A", "B"},
                                           std::vector<orvel::Bundle>{bundleX}),
                  c.result);
        EXPECT_EQ(asked, c.asked);
    }
}

TEST_F(StringSearchTest, WithoutTablesOrBundlesOnlyTheMainDefaultTableIsAsked) {
    const auto lookup = recording({{"main/default", "Upload"}});
    EXPECT_EQ(Rc2LocalizedStringSearch("STR_FTP_UPLOAD", std::nullopt, std::nullopt), "Upload");
    // With neither tables nor bundles given, the round of questions shrinks to its last place.
    EXPECT_EQ(asked, (std::vector<std::string>{"main/default"}));
}

TEST_F(StringSearchTest, BundlesAreAskedInTheirOrderEachWithItsDefaultTable) {
    const auto lookup = recording({{"Y.bundle/default", "Y"}});
    EXPECT_EQ(Rc2LocalizedStringSearch("KEY", std::vector<std::string>{"A"},
                                       std::vector<orvel::Bundle>{bundleX, bundleY}),
              "Y");
    // X is finished, default table included, before Y is asked at all. The main bundle is missing
    // from the list because Y has already given a different answer.
    EXPECT_EQ(asked,
              (std::vector<std::string>{"X.bundle/A", "X.bundle/default", "Y.bundle/A", "Y.bundle/default"}));
}

TEST_F(StringSearchTest, NoKeyGivesNoneWithoutAskingAnything) {
    const auto lookup = recording({});
    EXPECT_EQ(Rc2LocalizedStringSearch(std::nullopt, std::vector<std::string>{"A"},
                                       std::vector<orvel::Bundle>{bundleX}),
              std::nullopt);
    // The search itself returns early. The recording lookup also gives none for a missing key, so
    // the result alone would not prove it.
    EXPECT_TRUE(asked.empty());
}

// Through the real lookup: tables are read from the bundle's resources; a missing or broken
// table reads as empty, so the key shows as itself.
TEST_F(StringSearchTest, ReadsTheBundlesStringsFilesAndTreatsBadTablesAsEmpty) {
    folder.file("X.bundle/Contents/Resources/en.lproj/Localizable.strings", "\"STR_OK\" = \"OK\";\n");
    folder.file("X.bundle/Contents/Resources/en.lproj/Pages.strings", "\"STR_NEXT\" = \"Next\";\n");
    // The value's closing quote is missing, which makes the whole table unreadable, its STR_OK
    // included.
    folder.file("X.bundle/Contents/Resources/en.lproj/Broken.strings", "\"STR_OK\" = \"Unfinished\n");
    ::setenv("LANGUAGE", "en", 1);
    // Opened anew after the files were written. The fixture's bundleX was opened on the folder
    // while it was still empty.
    const std::vector<orvel::Bundle> bundles{*orvel::Bundle::open(folder / "X.bundle")};
    const struct {
        const char* key;
        std::vector<std::string> tables;
        std::string result;
    } cases[] = {
        {"STR_OK", {}, "OK"},
        {"STR_NEXT", {"Pages"}, "Next"},
        {"STR_NEXT", {"Missing", "Broken"}, "STR_NEXT"},
        {"STR_OK", {"Broken"}, "OK"},
        {"NOT_A_KEY", {"Pages"}, "NOT_A_KEY"},
    };
    // No recording lookup is installed here. STR_OK with the table "Broken" still gives "OK",
    // because the search moves on from the unreadable table to the bundle's default one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Rc2LocalizedStringSearch(std::string(c.key), c.tables, bundles), c.result);
    }
}
