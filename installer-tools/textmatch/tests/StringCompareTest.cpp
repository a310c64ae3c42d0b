/*
 * Exercises compareStrings directly, without the command line. One test is a table of text pairs
 * with option bits and the expected order, covering both the Unicode comparison and the byte
 * comparison used for invalid UTF-8. The other sorts a list of versions with compareStrings and
 * expects the order that the system's sort command gives, so it needs a sort that knows -V.
 */
#include "StringCompare.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "RunProgram.h"
#include "TempFolder.h"

namespace {

using textmatch::Order;

// Several rows repeat a pair with other options to show that the option makes the difference:
// "10.10" against "10.9" is Descending by value, but Ascending as text because '1' is below '9'.
// Rows holding a stray byte such as 0xff take the byte path.
TEST(StringCompare, FollowsTheOptions) {
    const struct {
        const char* a;
        const char* b;
        std::uint32_t options;
        Order order;
    } cases[] = {
        {"10.5.7", "10.3.9", textmatch::kNumeric | textmatch::kCaseInsensitive, Order::Descending},
        {"10.10", "10.9", textmatch::kNumeric, Order::Descending},
        {"10.10", "10.9", 0, Order::Ascending},
        {"10.4", "10.04", textmatch::kNumeric, Order::Same},
        {"10.4", "10.4.1", textmatch::kNumeric, Order::Ascending},
        {"abc", "ABC", 0, Order::Descending},
        {"abc", "ABC", textmatch::kCaseInsensitive, Order::Same},
        {"Straße", "STRASSE", textmatch::kCaseInsensitive, Order::Same},
        // "é" precomposed and as e + combining acute are canonically equivalent unless Literal.
        {"caf\xc3\xa9", "cafe\xcc\x81", 0, Order::Same},
        {"caf\xc3\xa9", "cafe\xcc\x81", textmatch::kLiteral, Order::Descending},
        {"abc", "abc", textmatch::kBackwards | textmatch::kAnchored, Order::Same},
        {"a", "b", textmatch::kBackwards | textmatch::kAnchored, Order::Ascending},
        {"", "", 0, Order::Same},
        {"", "a", 0, Order::Ascending},
        // Bytes that are no text compare as bytes: two different ones are never the same.
        {"x\xff", "x\xef\xbf\xbd", textmatch::kLiteral, Order::Descending},
        {"x\xff", "x\xfe", 0, Order::Descending},
        {"x\xfe", "x\xff", textmatch::kCaseInsensitive, Order::Ascending},
        {"\xc3", "\xc3", 0, Order::Same},
        {"A\xff", "a\xff", textmatch::kCaseInsensitive, Order::Same},
        {"A\xff", "a\xff", 0, Order::Ascending},
        {"1.10\xff", "1.9\xff", textmatch::kNumeric, Order::Descending},
        {"1.010\xff", "1.10\xff", textmatch::kNumeric, Order::Same},
        {"\xff", "\xff\x31", 0, Order::Ascending},              // "\x31" is "1"
        {"v２", "v10", textmatch::kNumeric, Order::Ascending},  // a fullwidth digit counts by value
    };
    // EXPECT lets the remaining rows run after a failure, and the streamed texts and option bits
    // tell which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(textmatch::compareStrings(c.a, c.b, c.options), c.order)
            << c.a << " vs " << c.b << " " << c.options;
}

// Numeric comparison orders dotted versions as `sort -V` does.
TEST(StringCompare, NumericAgreesWithSortV) {
    // No two entries are equal by value, so there is just one right order. Adding "1.00" beside
    // "1.0" would break that, since std::sort may leave equal elements either way round.
    const std::vector<std::string> versions = {"1.0",     "1.0.1",  "1.2",    "1.10",  "1.9.9",
                                               "2",       "10.3.9", "10.5.7", "10.10", "10.10.1",
                                               "10.4.11", "9.99",   "0.1",    "100.0"};
    const orvel::test::TempFolder folder("textmatch");
    std::string list;
    for (const auto& v : versions) list += v + "\n";
    const auto input = folder.file("versions", list);
    std::string sorted;
    // ASSERT stops here, since without sorted output there is nothing to compare with.
    ASSERT_EQ(orvel::test::runProgram({"sort", "-V", input.string()}, &sorted), 0);
    std::vector<std::string> expected;
    // Takes the text before each newline; a last line without one would be dropped.
    for (size_t at = 0, end; (end = sorted.find('\n', at)) != std::string::npos; at = end + 1)
        expected.push_back(sorted.substr(at, end - at));
    auto ours = versions;
    std::sort(ours.begin(), ours.end(), [](const std::string& a, const std::string& b) {
        // Only Ascending counts as less. Equal texts must give false, or std::sort would lack the
        // strict ordering it requires.
        return textmatch::compareStrings(a, b, textmatch::kNumeric) == Order::Ascending;
    });
    EXPECT_EQ(ours, expected);
}

}  // namespace
