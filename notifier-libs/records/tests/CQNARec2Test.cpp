#include <gtest/gtest.h>

#include "CQNARec2.h"

namespace {

using QNARecLib2::CQNARec2;

TEST(CQNARec2, PeriodSeparatedVersionsBecomeFourCharacterCodes) {
    struct Case {
        const char* version;
        const char* code;
    };
    // "1.2" has no second dot, so its second part counts as empty; the third part runs to the end
    // (further dots included), where the decimal reading stops.
    const Case cases[] = {{"1.2.3", "123 "}, {"2.10.0", "2:0 "}, {"1.2", "100 "},      {"", "000 "},
                          {"7", "000 "},     {"a.b.c", "000 "},  {" 4.05.6x", "456 "}, {"1.2.3.4", "123 "}};
    for (const Case& c : cases) EXPECT_EQ(CQNARec2::changePSVto4CV(c.version), c.code) << c.version;
}

TEST(CQNARec2, CodesReadBackAsPeriodSeparatedVersions) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"123 ", "1.2.3"}, {"2:0 ", "2.10.0"}, {"123", "1.2.3"}, {"1.2.3", "1.2.3"},
        {"12", "12"},      {"", ""},           {"1.2", "1.-2.2"}};  // any 3 characters are read as a code
    for (Case c : cases) {
        std::string text = c.in;
        EXPECT_EQ(CQNARec2::change4CVtoPSV(text), c.out) << c.in;
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(CQNARec2, HugeNumbersAreHeldInsteadOfOverflowing) {
    EXPECT_EQ(CQNARec2::changePSVto4CV("99999999999.1.1").substr(1), "11 ");
}

}  // namespace
