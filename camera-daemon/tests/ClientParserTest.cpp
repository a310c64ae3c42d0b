/*
 * Feeds hand-built reply bytes to ParseDeviceListEntries and checks both the decoded fields and
 * the refusal of malformed entries. Entries have an 8-byte head, the entry's length and its flags,
 * followed by zero-terminated texts of two bytes per character.
 */
#include "Nimbrel/NimbrelClient.h"

#include <gtest/gtest.h>

namespace nimbrel {

using Bytes = std::vector<uint8_t>;

TEST(ClientParser, DeviceListEntriesAreBoundedByTheReply) {
    // One entry of reply 18: length 26, flags paired|plugged, then "N", "i", "", "4", "".
    const Bytes entry = {26, 0, 0, 0, 3, 0,   0, 0, 'N', 0, 0, 0,    'i',
                         0,  0, 0, 0, 0, '4', 0, 0, 0,   0, 0, 0xEE, 0xEE};
    // The texts end at byte 24 of 26; the two 0xEE bytes are covered by the entry's length and
    // must be passed over.
    std::vector<NimbrelDeviceInfo> devices;
    ASSERT_TRUE(ParseDeviceListEntries(entry.data(), entry.size(), 1, true, devices));
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(std::wstring(devices[0].friendlyName), L"N");
    EXPECT_EQ(std::wstring(devices[0].vendorId), L"4");
    EXPECT_EQ(devices[0].paired, 1u);
    EXPECT_EQ(devices[0].plugged, 1u);
    EXPECT_EQ(devices[0].enabled, 0u);

    // This entry has three texts and no vendor or product, which matches the false passed below.
    Bytes longName = {0, 0, 0, 0, 1, 0, 0, 0};
    for (int i = 0; i < 100; ++i) longName.insert(longName.end(), {'x', 0});
    longName.insert(longName.end(), {0, 0, 'i', 0, 0, 0, 0, 0});
    // The size is 8 + 200 + 8 = 216, so it still fits the lowest length byte.
    longName[0] = static_cast<uint8_t>(longName.size());
    ASSERT_TRUE(ParseDeviceListEntries(longName.data(), longName.size(), 1, false, devices));
    EXPECT_EQ(std::wstring(devices[0].friendlyName), std::wstring(63, L'x'));  // stored cut

    // Each case breaks one bound. In the unterminated one the length 12 ends the entry right after
    // b, so the zeros that follow lie outside it and must not count.
    struct Case {
        const char* name;
        Bytes bytes;
        uint32_t count;
    } bad[] = {
        {"count beyond what the bytes can hold", entry, 1000000},
        {"second entry missing", entry, 2},
        {"entry length below its head", {4, 0, 0, 0, 1, 0, 0, 0}, 1},
        {"entry length past the reply", {200, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
        {"text without terminator inside the entry", {12, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 'b', 0, 0, 0}, 1},
        {"vendor and product missing", {14, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
    };
    for (const Case& c : bad)
        EXPECT_FALSE(ParseDeviceListEntries(c.bytes.data(), c.bytes.size(), c.count, true, devices))
            << c.name;
}

}  // namespace nimbrel
