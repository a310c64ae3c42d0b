/*
 * Checks the conversions between the feed library's strings, the RL strings and the program's
 * text, and the comparisons built on them. The table rows go through both string types, so that
 * the two families of functions have to give the same answer for the same bytes.
 */
#include <gtest/gtest.h>

#include "QNLibraryExtend.h"

namespace qn {
namespace {

Q7R3RSSLib::Q7R3String Bytes(std::string_view bytes) {
    Q7R3RSSLib::Q7R3String string;
    string.assign(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return string;
}

TEST(QNLibraryExtend, FeedLibraryStringsBecomeTextUpToTheirFirstNul) {
    // The explicit length 10 carries the NUL and the six bytes after it into the view; taken from
    // the plain literal, the view would end after "cut" and the row would prove nothing.
    const std::pair<std::string_view, std::string> cases[] = {
        {"Kavrel \xC3\xA9t\xC3\xA9", "Kavrel \xC3\xA9t\xC3\xA9"},
        {std::string_view("cut\0hidden", 10), "cut"},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},  // no UTF-8: the replacement character
        {"", ""},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(StringWithQ7R3String(Bytes(bytes)), text) << bytes;
        EXPECT_EQ(StringWithRLString(std::string(bytes)), text) << bytes;
    }
    EXPECT_EQ(Q7R3StringToRLString(Bytes(std::string_view("a\0b", 3))), "a");
    // The size counts bytes, not characters: é is one character in two bytes.
    EXPECT_EQ(Q7R3StringOf("\xC3\xA9").size(), 2u);
    EXPECT_EQ(RLStringOf("x"), "x");
}

TEST(QNLibraryExtend, ComparisonsAndEquality) {
    struct Case {
        std::string_view a, b;
        unsigned options;
        int order;
    };
    // Literal order goes by character code: 'f' (0x66) is above 'F' (0x46), and "1.10" is below
    // "1.9" because '1' precedes '9'. Numeric order compares 10 with 9 and so turns the last pair
    // round.
    const Case cases[] = {
        {"Feed", "Feed", QNCompare_Literal, 0},         {"feed", "Feed", QNCompare_Literal, 1},
        {"feed", "FEED", QNCompare_CaseInsensitive, 0}, {"1.9", "1.10", QNCompare_Numeric, -1},
        {"1.10", "1.9", QNCompare_Literal, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareWithQ7R3String(c.a, Q7R3StringOf(c.b), c.options), c.order) << c.a << " " << c.b;
        EXPECT_EQ(CompareWithRLString(c.a, std::string(c.b), c.options), c.order) << c.a << " " << c.b;
    }
    EXPECT_TRUE(IsEqualToQ7R3String("opml", Q7R3StringOf("OPML")));
    // Case is ignored beyond ASCII too: été equals ÉTÉ.
    EXPECT_TRUE(IsEqualToRLString("\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"));
    EXPECT_FALSE(IsEqualToQ7R3String("opml", Q7R3StringOf("opm")));
}

}  // namespace
}  // namespace qn
