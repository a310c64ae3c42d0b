/*
 * Pins down the text the log formatters produce, the way a delegate picks formatter and writer,
 * the output of the default writer, and the edge cases of the C-string helpers. Formatter tests go
 * through a variadic wrapper that turns the returned buffer into a std::string, so a refused
 * format reads as "<null>". The delegate test records what reaches its writer in a global list
 * that has to be cleared first. The tests of the default writer capture standard error around the
 * call and compare it with this process's pid.
 */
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
    // The formatter hands over a buffer that the caller frees, so the text is copied into `result`
    // before the free; freeing null after a refusal does nothing.
    char* text = formatter(format, arguments);
    va_end(arguments);
    std::string result = text ? text : "<null>";
    std::free(text);
    return result;
}

std::vector<std::string> g_written;
// `text` is null when the format was null or refused, and appending a null pointer to a
// std::string is undefined, hence the placeholder. The function name in front shows that the
// LogInfo arrived with the text.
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
        // A null object is valid input and prints "(null)"; only a refused format gives the
        // wrapper's "<null>".
        EXPECT_EQ(Formatted(formatter, "%@", static_cast<const orvel::Value*>(nullptr)), "(null)");
        // `%*d` takes two arguments, the width 4 and then the value 7, which gives three spaces
        // and "7". The mix of widths also shows that each directive consumes an argument of the
        // right size: one misread would spoil those after it.
        EXPECT_EQ(Formatted(formatter, "%d|%5.2f|%*d|%-3s|%lld|%zu|%c|%x|%%", -4, 3.14159, 4, 7, "ab",
                            1LL << 40, std::size_t{9}, 'z', 255u),
                  "-4| 3.14|   7|ab |1099511627776|9|z|ff|%");
        EXPECT_EQ(Formatted(formatter, "%.*s", 2, "abcdef"), "ab");
        EXPECT_EQ(Formatted(formatter, "plain text"), "plain text");
        int count = 0;
        EXPECT_EQ(Formatted(formatter, "x%n", &count), "<null>") << "%n never writes";
        // A directive cut short refuses the whole format; the "cut " before it is not returned.
        EXPECT_EQ(Formatted(formatter, "cut %"), "<null>");
    }
}

TEST(LoggerFormatters, ObjectFormattersTakePositionsAndUtf16) {
    const orvel::Value first("Tool"), second("Camera");
    // 0xD83D and 0xDCF7 form one surrogate pair, U+1F4F7, which becomes the last four bytes of the
    // UTF-8 expected below. The closing 0 ends the string.
    const char16_t units[] = {u'\u5199', u'\u771f', 0xD83D, 0xDCF7, 0};  // 写真 and a camera
    for (LogFormatter formatter :
         {CFAllocCStringWithFormatAndArguments, NSAllocCStringWithFormatAndArguments}) {
        EXPECT_EQ(Formatted(formatter, "%2$@ of %1$@", &first, &second), "Camera of Tool");
        EXPECT_EQ(Formatted(formatter, "%1$@/%1$@ %2$d", &first, 7), "Tool/Tool 7");
        // Width comes from argument 1 and precision from argument 2, so 3.14159 is printed with
        // two decimals in eight columns.
        EXPECT_EQ(Formatted(formatter, "%3$*1$.*2$f|", 8, 2, 3.14159), "    3.14|");
        EXPECT_EQ(Formatted(formatter, "%2$s %1$lld", 1LL << 40, "big"), "big 1099511627776");
        EXPECT_EQ(Formatted(formatter, "[%C][%3C]", int{u'\u00e9'}, int{u'x'}), "[\xc3\xa9][  x]");
        EXPECT_EQ(Formatted(formatter, "%S", units), "\xe5\x86\x99\xe7\x9c\x9f\xf0\x9f\x93\xb7");
        // Precision counts UTF-16 units. The third unit is only the first half of the pair, so it
        // is dropped and two characters of three bytes each remain.
        EXPECT_EQ(Formatted(formatter, "%.3S|", units), "\xe5\x86\x99\xe7\x9c\x9f|")
            << "a pair is never split";
        EXPECT_EQ(Formatted(formatter, "%S", static_cast<const char16_t*>(nullptr)), "(null)");
        EXPECT_EQ(Formatted(formatter, "%1$@ %d", &first, 1), "<null>") << "positions mixed with order";
        // A va_list can only be walked from the front, and stepping over an argument needs its
        // type, which no directive gives here.
        EXPECT_EQ(Formatted(formatter, "%2$@", &first, &second), "<null>")
            << "the first argument's type is unknown";
        EXPECT_EQ(Formatted(formatter, "%1$@ %1$d", &first), "<null>") << "one argument, two types";
        EXPECT_EQ(Formatted(formatter, "%0$@", &first), "<null>");
        int count = 0;
        EXPECT_EQ(Formatted(formatter, "%1$n", &count), "<null>");
        EXPECT_EQ(count, 0);
    }
}

TEST(LoggerFormatters, TheCFormatterLeavesObjectsAloneAndRefusesCounts) {
    EXPECT_EQ(Formatted(StringAllocWithFormatAndArguments, "a %@ b"), "a %@ b");
    EXPECT_EQ(Formatted(StringAllocWithFormatAndArguments, "%s=%03d", "n", 5), "n=005");
    EXPECT_EQ(Formatted(StringAllocWithFormatAndArguments, "100%% %2$s %1$d", 5, "n"), "100% n 5");
    int count = 0;
    // "%%%n" is an escaped percent followed by a real count directive, so a check that merely
    // looks for "%%" would miss it. "%5hhn" puts a width and a length modifier between the percent
    // and the n.
    for (const char* format : {"x%n", "%1$n", "%5hhn", "%ln", "%%%n"}) {
        EXPECT_EQ(Formatted(StringAllocWithFormatAndArguments, format, &count), "<null>") << format;
    }
    EXPECT_EQ(count, 0) << "nothing was written through the pointer";
}

TEST(Logger, TheDelegateChoosesFormatterAndWriter) {
    g_written.clear();
    static const LogInfo info{"Caller", 7};
    // With a null formatter the text is made as by the C formatter, which leaves "%@" as it
    // stands.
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
    // Drops the header line, which carries a source line number, and compares the rest exactly.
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
    // In "aaa" the pattern "aa" matches at 0 and at 1, and 1 is wanted. An empty pattern is found
    // nowhere, whereas an empty suffix matches in the next test.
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
    // The length is in bytes: one for "h" and two for the accented letter.
    EXPECT_EQ(UTF8StringGetLength("h\xc3\xa9"), 3u);
}

}  // namespace
}  // namespace borrin
