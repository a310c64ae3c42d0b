/*
 * Pins how a given name is cut down to a single path component that still fits a 255-byte file
 * name with the temporary prefix in front, and how a number is worked into a name.
 */
#include "FileNames.h"

#include <gtest/gtest.h>

namespace kondra {
namespace {

TEST(SafeFileName, KeepsOnlyOneHarmlessName) {
    const std::string longAscii(300, 'a');
    // 125 two-byte characters (250 bytes) and one more: the cut may not split it.
    std::string longUtf8;
    for (int i = 0; i < 126; ++i) longUtf8 += "\xC3\xA9";
    // The limit is 251 bytes, which is 255 less the 4 of "_tmp". A long name is cut before its
    // extension: 247 + 4. Two-byte characters stop at 250, as 251 would split one.
    struct Case {
        std::string given, safe;
    } const cases[] = {
        {"feed.xml", "feed.xml"},
        {"../../x", "x"},
        {"/etc/passwd", "passwd"},
        {"dir/", "download"},
        {"", "download"},
        {".", "download"},
        {"..", "download"},
        {std::string("a\0b", 3), "ab"},
        {"line\r\nbreak\t.txt", "linebreak.txt"},
        {"del\x7F.txt", "del.txt"},
        {"r\xC3\xA9sum\xC3\xA9.pdf", "r\xC3\xA9sum\xC3\xA9.pdf"},
        {longAscii, std::string(251, 'a')},
        {longUtf8, longUtf8.substr(0, 250)},
        {"a\\b.xml", "a_b.xml"},
        {longAscii + ".xml", std::string(247, 'a') + ".xml"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SafeFileName(c.given), c.safe) << c.given;
        EXPECT_LE(TemporaryName(SafeFileName(c.given)).size(), 255u);
    }
}

TEST(NumberedName, PutsTheNumberBeforeTheExtension) {
    EXPECT_EQ(NumberedName("report", "xml", 1), "report-1.xml");
    // Without an extension there is no trailing dot.
    EXPECT_EQ(NumberedName("report", "", 1000), "report-1000");
    EXPECT_EQ(TemporaryName("feed.xml"), "_tmpfeed.xml");
}

}  // namespace
}  // namespace kondra
