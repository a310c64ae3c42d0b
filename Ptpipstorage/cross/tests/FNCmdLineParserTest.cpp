/*
 * Checks how FNCmdLineParser splits a command line into named options, given either as an argument
 * array or as one string. The table test compares the complete option list after each parse,
 * including failed ones, and the second test covers lookup by name and a null command line.
 */
#include "FNCmdLineParser.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace storage {

namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

TEST(FNCmdLineParser, Arguments) {
    struct Case {
        const char* name;
        std::vector<const char*> arguments;
        bool parsed;
        Options options;  // in name order
    };
    // A failed parse keeps what it read before the error: `-a x y` returns false but still holds a
    // = x. A minus inside an argument starts a new option, so `-n a-b` gives n = a and an empty b,
    // whereas `\-5` keeps its minus as a value.
    const Case cases[] = {
        {"no arguments", {}, true, {}},
        {"path with spaces", {"-plugin", "/a b/P lug.bundle"}, true, {{"plugin", "/a b/P lug.bundle"}}},
        {"switch then value", {"-a", "-b", "x"}, true, {{"a", ""}, {"b", "x"}}},
        {"two values in a row", {"-a", "x", "y"}, false, {{"a", "x"}}},
        {"last occurrence wins", {"-v", "1", "-v", "2"}, true, {{"v", "2"}}},
        {"escaped minus", {"-n", "\\-5"}, true, {{"n", "-5"}}},
        {"minus inside one argument", {"-n a-b"}, true, {{"b", ""}, {"n", "a"}}},
        {"quoted", {"-n \"x \\\"y\""}, true, {{"n", "x \"y"}}},
        {"not an option first", {"x"}, false, {}},
        {"names in byte order", {"-a", "-Z"}, true, {{"Z", ""}, {"a", ""}}},
    };
    for (const Case& c : cases) {
        // The first element stands for the program name and must not be read as an option; the
        // case without arguments passes just this one.
        std::vector<const char*> argv{"OvPtpipStorage"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        FNCmdLineParser parser;
        EXPECT_EQ(c.parsed, parser.Parse(int(argv.size()), argv.data())) << c.name;
        Options got;
        for (int32_t i = 0; i < parser.Count(); ++i) got.emplace_back(parser.NameAt(i), parser.ValueAt(i));
        EXPECT_EQ(c.options, got) << c.name;
        // An index one past the last option gives null rather than reading beyond the list.
        EXPECT_EQ(nullptr, parser.NameAt(parser.Count())) << c.name;
    }
}

TEST(FNCmdLineParser, LookupIsExact) {
    FNCmdLineParser parser;
    ASSERT_TRUE(parser.Parse("-plugin x"));
    EXPECT_STREQ("x", parser.Lookup("plugin"));
    EXPECT_EQ(nullptr, parser.Lookup("Plugin"));
    // A null command line fails and also discards the option parsed above, so the count drops to
    // 0.
    EXPECT_FALSE(parser.Parse(nullptr));
    EXPECT_EQ(0, parser.Count());
}

}  // namespace

}  // namespace storage
