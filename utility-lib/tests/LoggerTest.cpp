#include "Borrin/Logger.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <orvel/value.h>

#include "StandardError.h"

namespace borrin {
namespace {

// What one formatter makes of a format and its arguments ("<null>" for null).
std::string Formatted(LogFormatter formatter, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    char* text = formatter(format, arguments);
    va_end(arguments);
    std::string result = text ? text : "<null>";
    std::free(text);
    return result;
}

std::vector<std::string> g_written;
void KeepText(const LogInfo* info, const LogDelegate*, const char* text) {
    g_written.push_back(std::string(info->function) + "|" + (text ? text : "<null>"));
}

TEST(LoggerFormatters, ObjectFormattersExpandObjectsAndEveryPrintfDirective) {
    const orvel::Value name("Tool");
    const orvel::Value list(orvel::Value::Array{1, "a b"});
    for (LogFormatter formatter :
         {CFAllocCStringWithFormatAndArguments, NSAllocCStringWithFormatAndArguments}) {
        EXPECT_EQ(Formatted(formatter, "name[%@] list%@", &name, &list),
                  "name[Tool] list(\n    1,\n    \"a b\"\n)");
        EXPECT_EQ(Formatted(formatter, "%@", static_cast<const orvel::Value*>(nullptr)), "(null)");
        EXPECT_EQ(Formatted(formatter, "%d|%5.2f|%*d|%-3s|%lld|%zu|%c|%x|%%", -4, 3.14159, 4, 7, "ab",
                            1LL << 40, std::size_t{9}, 'z', 255u),
                  "-4| 3.14|   7|ab |1099511627776|9|z|ff|%");
        EXPECT_EQ(Formatted(formatter, "%.*s", 2, "abcdef"), "ab");
        EXPECT_EQ(Formatted(formatter, "plain text"), "plain text");
        int count = 0;
        EXPECT_EQ(Formatted(formatter, "x%n", &count), "<null>") << "%n never writes";
        EXPECT_EQ(Formatted(formatter, "cut %"), "<null>");
    }
}

TEST(LoggerFormatters, TheCFormatterLeavesObjectsAlone) {
    EXPECT_EQ(Formatted(StringAllocWithFormatAndArguments, "a %@ b"), "a %@ b");
    EXPECT_EQ(Formatted(StringAllocWithFormatAndArguments, "%s=%03d", "n", 5), "n=005");
}

TEST(Logger, TheDelegateChoosesFormatterAndWriter) {
    g_written.clear();
    static const LogInfo info{"Caller", 7};
    static const LogDelegate cFormatter{nullptr, KeepText};
    static const LogDelegate objectFormatter{CFAllocCStringWithFormatAndArguments, KeepText};
    const orvel::Value value("v");
    LogFormat(&info, &cFormatter, "a %@", &value);
    LogFormat(&info, &objectFormatter, "a %@", &value);
    LogFormat(&info, &objectFormatter, nullptr);
    EXPECT_EQ(g_written, (std::vector<std::string>{"Caller|a %@", "Caller|a v", "Caller|<null>"}))
        << "a missing format still reaches the writer, with no text";
}

TEST(Logger, TheDefaultWriterWritesAHeaderLineAndTheMessage) {
    const std::string pid = std::to_string(getpid());
    const std::string lines = StandardErrorOf([] {
        static const LogInfo info{"-[Thing doIt:]", 42};
        LogFormat(&info, nullptr, "count=%d", 3);
    });
    EXPECT_EQ(lines, "[" + pid + "]: __________-[Thing doIt:] 42\n[" + pid + "]: count=3\n");
}

TEST(Logger, MainArgumentsAreLoggedWithTwoDigitIndexes) {
    const std::string pid = std::to_string(getpid());
    const std::string none = StandardErrorOf([] { LogMainArguments(0, nullptr); });
    EXPECT_EQ(none.substr(none.find('\n') + 1), "[" + pid + "]: argc=00\n");
    const std::string two = StandardErrorOf([] {
        const char* const vector[] = {"tool", "-x"};
        LogMainArguments(2, vector);
    });
    EXPECT_NE(two.find("argc=02\n"), std::string::npos);
    EXPECT_NE(two.find("argv[00]=tool\n"), std::string::npos);
    EXPECT_NE(two.find("argv[01]=-x\n"), std::string::npos);
    EXPECT_NE(two.find("__________LogMainArguments "), std::string::npos);
}

TEST(LoggerTextHelpers, LastSubstringIsTheRightmostEvenOverlapping) {
    struct Case {
        const char* text;
        const char* pattern;
        bool ignoreCase;
        int offset;  // -1: none
    };
    const Case cases[] = {
        {"abcabc", "bc", false, 4}, {"aaa", "aa", false, 1},   {"abc", "", false, -1},
        {"ab", "abc", false, -1},   {"aBcAbC", "bc", true, 4}, {"aBcAbC", "bc", false, -1},
        {"", "a", false, -1},       {"xyz", "xyz", false, 0},
    };
    for (const Case& c : cases) {
        const char* found = StringGetLastSubstring(c.text, c.pattern, c.ignoreCase);
        EXPECT_EQ(found ? found - c.text : -1, c.offset) << c.text << " / " << c.pattern;
    }
    EXPECT_EQ(StringGetLastSubstring(nullptr, "a", false), nullptr);
    EXPECT_EQ(StringGetLastSubstring("a", nullptr, false), nullptr);
}

TEST(LoggerTextHelpers, EndsWithAndLength) {
    struct Case {
        const char* text;
        const char* suffix;
        bool ignoreCase;
        bool expected;
    };
    const Case cases[] = {
        {"File.TXT", ".txt", false, false}, {"File.TXT", ".txt", true, true}, {"abc", "", false, true},
        {"c", "abc", false, false},         {nullptr, "a", false, false},     {"a", nullptr, false, false},
    };
    for (const Case& c : cases) EXPECT_EQ(StringIsEndWith(c.text, c.suffix, c.ignoreCase), c.expected);
    EXPECT_EQ(UTF8StringGetLength(nullptr), 0u);
    EXPECT_EQ(UTF8StringGetLength("h\xc3\xa9"), 3u);
}

}  // namespace
}  // namespace borrin
