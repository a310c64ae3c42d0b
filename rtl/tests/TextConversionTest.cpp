#include "TextConversion.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Between a system encoding and UTF-8, all or nothing: a character the target cannot hold, or bytes
// not valid in the source, give no text at all.
TEST(TextConversion, SystemEncodingsConvertAllOrNothing) {
    enum class To { Utf8, System };
    const struct {
        const char* name;
        const char* encoding;
        To to;
        const char* in;
        std::optional<std::string> out;
    } cases[] = {
        {"to Mac Roman", "MACINTOSH", To::System, "a\xC3\xA9", "a\x8E"},
        {"from Mac Roman", "MACINTOSH", To::Utf8, "\x8E", "\xC3\xA9"},
        {"from Latin-1", "ISO-8859-1", To::Utf8, "\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},
        {"a character Mac Roman cannot hold", "MACINTOSH", To::System, "\xD0\xB6x", std::nullopt},
        {"invalid UTF-8 to Mac Roman", "MACINTOSH", To::System, "a\xC3", std::nullopt},
        {"invalid bytes of the system's UTF-8", "UTF-8", To::Utf8, "a\xFF", std::nullopt},
        {"five-byte sequence to the system's UTF-8", "UTF-8", To::System, "\xF8\x88\x80\x80\x80",
         std::nullopt},
        {"an encoding iconv does not know", "NO-SUCH-ENCODING", To::Utf8, "a", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            c.to == To::Utf8 ? ovv::SystemToUtf8(c.in, c.encoding) : ovv::Utf8ToSystem(c.in, c.encoding),
            c.out);
    }
}

}  // namespace
