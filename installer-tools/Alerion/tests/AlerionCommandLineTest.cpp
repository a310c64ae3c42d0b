/*
 * Feeds argument vectors to parseCommandLine and compares the operation name, the localization
 * name and the logged lines with what is expected. One test walks a table of rows against the
 * shared kConstants, and the other passes an empty dictionary. The rows are independent: a fresh
 * log and a fresh parse serve each of them.
 */
#include "AlerionCommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogLines.h"

namespace {

using insttools::ALNMain;
using orvel::Value;
using orvel::test::LogLines;

// DE and JA differ on purpose: "German" and "Japanese.lproj" must come back exactly as stored,
// with no suffix added or removed. UP and SUB hold paths and NUM holds no string, so these codes
// must yield no localization.
const Value::Dictionary kConstants{{"lprojTable", Value(Value::Dictionary{{"DE", Value("German")},
                                                                          {"JA", Value("Japanese.lproj")},
                                                                          {"UP", Value("../../../etc")},
                                                                          {"SUB", Value("German.lproj/x")},
                                                                          {"NUM", Value(3)}})}};

// An option stays in force until the next one: in "-operation A B" the second value replaces the
// first, giving B. A value with no option before it, such as "stray", is logged as unknown.
TEST(AlerionCommandLine, OptionsTakeTheValuesThatFollowAndTheLastWins) {
    using S = std::optional<std::string>;
    // Expected to be skipped wherever it stands, even between an option and its value:
    // "-operation", psn, "A", psn still gives A.
    const std::string psn = "-psn_0_12345";
    // The logged lines must match exactly, so an empty list also demands silence, for instance
    // when a localization name is refused.
    const struct {
        std::vector<std::string> arguments;
        S operation;
        S lproj;
        std::vector<std::string> logged;
    } cases[] = {
        {{}, std::nullopt, std::nullopt, {}},
        {{"-operation", "A", "-operation", "B"}, "B", std::nullopt, {}},
        {{"-operation", "A", "B"}, "B", std::nullopt, {}},
        {{"-operation", psn, "A", psn}, "A", std::nullopt, {}},
        {{psn, "stray", "-lproj", "German"}, std::nullopt, "German", {"<!> unknown option [stray]."}},
        {{"-language", "DE"}, std::nullopt, "German", {}},
        {{"-language", "JA", "-operation", "X"}, "X", "Japanese.lproj", {}},
        // A code the table lacks (or maps to no string) leaves no localization, also after another.
        {{"-lproj", "German", "-language", "XX"}, std::nullopt, std::nullopt, {}},
        {{"-language", "NUM"}, std::nullopt, std::nullopt, {}},
        {{"-language", "DE", "-lproj", "Japanese"}, std::nullopt, "Japanese", {}},
        // Names that would leave the bundle's resources count as not given.
        {{"-lproj", "../../../etc"}, std::nullopt, std::nullopt, {}},
        {{"-lproj", "German", "-lproj", "/etc"}, std::nullopt, std::nullopt, {}},
        {{"-lproj", ".."}, std::nullopt, std::nullopt, {}},
        {{"-lproj", ""}, std::nullopt, std::nullopt, {}},
        {{"-lproj", std::string(300, 'a')}, std::nullopt, std::nullopt, {}},
        {{"-language", "UP"}, std::nullopt, std::nullopt, {}},
        {{"-language", "SUB"}, std::nullopt, std::nullopt, {}},
        // Options are compared exactly: anything else is a value.
        {{"-Operation", "-operation", "-Lproj"},
         "-Lproj",
         std::nullopt,
         {"<!> unknown option [-Operation]."}},
    };
    for (const auto& c : cases) {
        LogLines log;
        const ALNMain chosen = insttools::parseCommandLine(c.arguments, kConstants);
        // front() on an empty vector is undefined, hence the substitute label for the row without
        // arguments.
        const std::string at = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(chosen.operationName, c.operation) << at;
        EXPECT_EQ(chosen.lprojName, c.lproj) << at;
        EXPECT_EQ(log.lines, c.logged) << at;
    }
}

TEST(AlerionCommandLine, WithoutConstantsNoLanguageIsKnown) {
    // The same code gives "German" when kConstants is passed.
    const std::vector<std::string> arguments{"-language", "DE"};
    EXPECT_EQ(insttools::parseCommandLine(arguments, {}).lprojName, std::nullopt);
}

}  // namespace
