/*
 * Pins the byte layout of the wire helpers: little-endian integers, the message header and UTF-16
 * texts that are cut, terminated or searched within a given range.
 */
#include "Nimbrel/NimbrelWire.h"

#include <gtest/gtest.h>

namespace nimbrel {

TEST(Wire, IntegersAreLittleEndianAndLengthsCarry16Bits) {
    const uint8_t bytes[] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(ReadU16LE(bytes), 0x5678);
    EXPECT_EQ(ReadU32LE(bytes), 0x12345678u);

    // The 0xAA filling shows that the upper two bytes are really written as zero; the 0x1234 half
    // of the value is dropped.
    uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    WriteU32LE(out, 0x12345678);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0x78, 0x56, 0, 0}));

    // The length counts the header too: 4 bytes of type, 4 of length and 2 of body make 10.
    EXPECT_EQ(BuildMessage(19, {1, 2}), (std::vector<uint8_t>{19, 0, 0, 0, 10, 0, 0, 0, 1, 2}));
}

TEST(Wire, Utf16TextsAreCutAndAlwaysTerminated) {
    uint8_t buffer[8];
    // Three characters and the terminator are four units, hence 8 bytes.
    EXPECT_EQ(PutUTF16LE(buffer, L"abcdef", 3), 8u);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), (std::vector<uint8_t>{'a', 0, 'b', 0, 'c', 0, 0, 0}));

    // Room for two units and the terminator; 'z' lies beyond the count and must stay out.
    wchar_t text[3];
    const uint8_t units[] = {'x', 0, 0x3A, 0x26, 'z', 0};
    GetUTF16LE(text, units, 2);
    EXPECT_EQ(std::wstring(text), std::wstring(L"x\u263A"));
}

TEST(Wire, TextTerminatorIsSearchedOnlyInsideTheRange) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool found;
        std::wstring text;
        size_t consumed;
    } cases[] = {
        {{'a', 0, 'b', 0, 0, 0, 'z', 0}, true, L"ab", 6},
        {{0, 0}, true, L"", 2},
        {{'a', 0, 'b', 0}, false, L"", 0},  // no terminator
        {{'a', 0, 0}, false, L"", 0},       // odd byte where the terminator would start
        {{}, false, L"", 0},
    };
    for (const Case& c : cases) {
        const uint8_t* pos = c.bytes.data();
        std::wstring text;
        ASSERT_EQ(TakeUTF16Text(c.bytes.data() + c.bytes.size(), pos, text), c.found);
        if (c.found) {
            EXPECT_EQ(text, c.text);
            EXPECT_EQ(static_cast<size_t>(pos - c.bytes.data()), c.consumed);
        } else {
            // A failed search must leave the position where it was.
            EXPECT_EQ(pos, c.bytes.data());
        }
    }
}

}  // namespace nimbrel
