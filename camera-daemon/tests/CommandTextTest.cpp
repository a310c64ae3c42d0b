/*
 * Checks that EscapeSpaces puts a backslash before each space, and that its length limit applies
 * to the escaped text, not to the path given.
 */
#include "CommandText.h"

#include <gtest/gtest.h>

namespace nimbrel {
namespace {

std::string Repeat(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

struct EscapeCase {
    std::string path;
    std::optional<std::string> escaped;
};

TEST(EscapeSpaces, PutsABackslashBeforeEverySpaceAndRefusesWhatWouldBeCut) {
    const std::string longest(kOwnPathMax, 'a');
    // With n spaces escaping to 2n = kOwnPathMax - 1 bytes, an added x reaches the limit exactly
    // and is accepted, while one more space makes kOwnPathMax + 1 and is refused.
    const size_t spaces = kOwnPathMax / 2;  // they escape to one byte less than the limit
    const EscapeCase cases[] = {
        {"/usr/lib/orvel/Nimbrel", "/usr/lib/orvel/Nimbrel"},
        {"/opt/My Apps/lib/orvel/Nimbrel", "/opt/My\\ Apps/lib/orvel/Nimbrel"},
        {"/a  b/ c", "/a\\ \\ b/\\ c"},
        {"", ""},
        {longest, longest},
        {longest + "a", std::nullopt},
        {Repeat(" ", spaces) + "x", Repeat("\\ ", spaces) + "x"},
        {Repeat(" ", spaces + 1), std::nullopt},
    };
    for (const EscapeCase& c : cases) EXPECT_EQ(EscapeSpaces(c.path), c.escaped) << c.path.substr(0, 40);
}

}  // namespace
}  // namespace nimbrel
