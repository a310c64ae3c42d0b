/*
 * Checks that a path record keeps text of up to 1023 bytes plus the NUL, falls back to the empty
 * path for longer or null text, and exposes its buffer for direct writing.
 */
#include <Pelta/PeltaFile.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(PeltaFile, NewRecordHoldsTheEmptyPath) {
    PeltaFile file;
    EXPECT_EQ(static_cast<const char*>(file)[0], '\0');
}

TEST(PeltaFile, Assignment) {
    const std::string longest(1023, 'a');
    const std::string tooLong(1024, 'a');
    struct Case {
        const char* name;
        const char* text;
        std::string expected;
    } cases[] = {
        {"path", "/Users/kim/Pictures/a.jpg", "/Users/kim/Pictures/a.jpg"},
        {"1023 bytes fit with the NUL", longest.c_str(), longest},
        {"1024 bytes do not fit", tooLong.c_str(), ""},
        {"null", nullptr, ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeltaFile file;
        // Filled first, so that an empty result proves the old path was cleared and not merely
        // never set.
        file = "/previous";
        file = c.text;
        EXPECT_EQ(std::string(static_cast<const char*>(file)), c.expected);
    }
}

TEST(PeltaFile, BufferIsWrittenInPlace) {
    PeltaFile file;
    std::strcpy(static_cast<char*>(file), "/tmp/x");
    EXPECT_STREQ(static_cast<const char*>(file), "/tmp/x");
    // The non-const pointer gives access to the full kSize bytes.
    std::memset(static_cast<char*>(file), 0, PeltaFile::kSize);
    EXPECT_STREQ(static_cast<const char*>(file), "");
}

}  // namespace
