// The rule engine's and the record library's version codes differ for texts with fewer than two
// dots; both are kept, side by side.
#include <gtest/gtest.h>

#include "CQNARec2.h"
#include "Q7R3RuleLibrary/Q7R3RuleEngine.h"

namespace {

// Pins down how two libraries turn version texts into short codes, and how the engine splits a
// comma-separated text. The table-driven tests pass each text through the real conversion and name
// it when an expectation fails. Expected values are written out by hand, so a change in either
// conversion shows up here.
TEST(VersionCode, TheTwoConversionsSideBySide) {
    struct Case {
        const char* text;
        const char* rules;
        const char* records;
    };
    // A part of 10 becomes ':', the character ten places after '0', and "x" counts as 0. Without a
    // dot the rules conversion leaves the text alone, while the records one gives "000 ".
    const Case cases[] = {
        {"1.2.3", "123 ", "123 "}, {"1.10.0", "1:0 ", "1:0 "},
        {"1.2", "120 ", "100 "},   {"1.2.3.4", "123 ", "123 "},
        {"7", "7", "000 "},        {"", "", "000 "},
        {"123 ", "123 ", "000 "},  {"abcdefgh", "abcdefgh", "000 "},
        {"1.x.3", "103 ", "103 "},
    };
    for (const Case& c : cases) {
        // The rules conversion rewrites its argument and also returns the result, so it gets a
        // copy and both are compared.
        std::string text = c.text;
        const std::string returned = Q7R3RuleLibrary::changePSVto4CV(text);
        EXPECT_EQ(text, c.rules) << c.text;
        EXPECT_EQ(returned, c.rules) << c.text;
        EXPECT_EQ(QNARecLib2::CQNARec2::changePSVto4CV(c.text), c.records) << c.text;
    }
}

TEST(VersionCode, HugePartsWrapInsteadOfOverflowing) {
    std::string text = "99999999999.0.0";
    // The first character depends on how the huge part wraps, so only the rest is checked.
    EXPECT_EQ(Q7R3RuleLibrary::changePSVto4CV(text).substr(1), "00 ");
}

TEST(CSVtoStringVector, KeepsEveryPieceUntrimmed) {
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {{"", {}},
                          {"a", {"a"}},
                          {"a,,b,", {"a", "", "b", ""}},
                          {"10.7, 10.8", {"10.7", " 10.8"}},
                          {",", {"", ""}}};
    Q7R3RuleLibrary::Q7R3RuleEngine engine;
    for (const Case& c : cases) {
        std::string text = c.text;
        // Starting with one entry shows that pieces are appended and earlier content survives.
        Q7R3RuleLibrary::RLStringVector out{"kept"};
        engine.CSVtoStringVector(text, out);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(out, expected) << c.text;
    }
}

}  // namespace
