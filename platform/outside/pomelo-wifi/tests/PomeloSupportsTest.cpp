// The profile conversions and the ad hoc helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>
#include <set>

#include "PomeloWiFi/PomeloWiFi.h"

namespace {

// Modes 2 and 255 lie outside the two known ones and must give an empty text, not fall back to one
// of the types.
TEST(PomeloConversions, LanModeGivesTheBssType) {
    EXPECT_EQ(PomeloConversions::dot11BssTypeFromLanMode(0), kWiFiDot11BssTypeInfrastructure);
    EXPECT_EQ(PomeloConversions::dot11BssTypeFromLanMode(1), kWiFiDot11BssTypeHostAccessPoint);
    EXPECT_EQ(PomeloConversions::dot11BssTypeFromLanMode(2), "");
    EXPECT_EQ(PomeloConversions::dot11BssTypeFromLanMode(255), "");
}

// The encryption matters only for authentication 0 and 1: there 1 and 2 mean WEP, while the other
// values tried leave 0 open and 1 at Wi-Fi Protected Setup. Authentication 2 and 4 give one answer
// for both encryptions tried, and 3, 5 and 255 give an empty text.
TEST(PomeloConversions, AuthenticationAndEncryptionGiveTheSecurityMode) {
    struct Case {
        std::uint8_t authentication, encryption;
        std::string expected;
    };
    const Case cases[] = {
        {0, 0, kWiFiSecurityModeOpen},
        {0, 1, kWiFiSecurityWEP},
        {0, 2, kWiFiSecurityWEP},
        {0, 3, kWiFiSecurityModeOpen},
        {1, 1, kWiFiSecurityWEP},
        {1, 2, kWiFiSecurityWEP},
        {1, 0, kWiFiSecurityWiFiProtectedSetup},
        {1, 4, kWiFiSecurityWiFiProtectedSetup},
        {2, 1, kWiFiSecurityWPAPersonal},
        {2, 4, kWiFiSecurityWPAPersonal},
        {3, 1, ""},
        {3, 0, ""},
        {4, 4, kWiFiSecurityWPA2Personal},
        {4, 2, kWiFiSecurityWPA2Personal},
        {5, 0, ""},
        {255, 1, ""},
    };
    // The bytes are printed through int because a stream would write a std::uint8_t as a raw
    // character.
    for (const Case& c : cases)
        EXPECT_EQ(PomeloConversions::securityModeFromAuthType(c.authentication, c.encryption), c.expected)
            << "authentication " << int(c.authentication) << ", encryption " << int(c.encryption);
}

// The tests above compare texts alone, so two constants with the same text would hide a mix-up
// between them, and an empty one would look like the answer for an unknown value.
TEST(PomeloConversions, EveryTextIsDistinct) {
    const std::set<std::string> texts{kWiFiSecurityModeOpen,           kWiFiSecurityWEP,
                                      kWiFiSecurityWiFiProtectedSetup, kWiFiSecurityWPAPersonal,
                                      kWiFiSecurityWPA2Personal,       kWiFiDot11BssTypeInfrastructure,
                                      kWiFiDot11BssTypeHostAccessPoint};
    EXPECT_EQ(texts.size(), 7u);
    EXPECT_EQ(texts.count(""), 0u);
}

// Byte i holds i, so a digit computed from the wrong position comes out different. The array
// starts uninitialised; iota writes all sixteen bytes.
std::array<std::uint8_t, 16> countingGuid() {
    std::array<std::uint8_t, 16> guid;
    std::iota(guid.begin(), guid.end(), std::uint8_t{0});
    return guid;
}

// Whitespace is dropped from the model, and a missing or blank model becomes OV. A space and eight
// digits follow: digit 0 is 0 ^ (15 - 0 - 1) = 14, written E, and digit 1 is 1 ^ (14 - 2) = 13,
// written D.
TEST(PomeloSupports, AdhocSsidIsTheModelAndDigitsOfTheGuid) {
    // Digit i of 00 01 .. 0F is (i ^ (15 - i - (i + 1))) & 15.
    struct Case {
        std::optional<std::string_view> model;
        std::string expected;
    };
    // Each pass adds one character of two bytes, so s ends with 31 characters in 62 bytes. The
    // space is then the 32nd character and every digit is cut off.
    const std::string umlauts = [] {
        std::string s;
        for (int i = 0; i < 31; ++i) s += "\xC3\x84";
        return s;
    }();
    const Case cases[] = {
        {"EOS R5", "EOSR5 ED8B2147"},
        {std::nullopt, "OV ED8B2147"},
        {" \t\n", "OV ED8B2147"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"},
        // Cut after 32 characters, not bytes.
        {umlauts, umlauts + " "},
    };
    for (const Case& c : cases) EXPECT_EQ(PomeloSupports::makeAdhocSSID(c.model, countingGuid()), c.expected);
}

TEST(PomeloSupports, AdhocSsidDigitsWrapInEightBits) {
    // The other bytes are zero, so digit 0 is (0 ^ 0xF5) & 15 = 5. The later digits are left out
    // of the comparison.
    std::array<std::uint8_t, 16> guid{};
    guid[1] = 0x10;
    guid[15] = 0x05;  // 0x05 - 0x10 is 0xF5 in eight bits
    EXPECT_EQ(PomeloSupports::makeAdhocSSID("X", guid).substr(0, 3), "X 5");
}

TEST(PomeloSupports, RandomPasswordDrawsEveryCharacterOfTheAlphabetOnly) {
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::set<char> seen;
    // 100,000 draws over 62 characters are about 1,600 for each if drawn evenly, so a character
    // missing from the set points to the generator, not to chance.
    for (int i = 0; i < 100; ++i) {
        const std::string password = PomeloSupports::makeRandomPasswordWithLength(1000);
        ASSERT_EQ(password.size(), 1000u);
        for (char c : password) {
            ASSERT_NE(alphabet.find(c), std::string::npos) << c;
            seen.insert(c);
        }
    }
    EXPECT_EQ(seen.size(), alphabet.size());
    EXPECT_NE(PomeloSupports::makeRandomPasswordWithLength(32),
              PomeloSupports::makeRandomPasswordWithLength(32));
}

// The maximum itself is allowed. One more gives an empty text, not a password shortened to the
// maximum.
TEST(PomeloSupports, RandomPasswordLengthIsBounded) {
    EXPECT_EQ(PomeloSupports::makeRandomPasswordWithLength(0), "");
    EXPECT_EQ(PomeloSupports::makeRandomPasswordWithLength(PomeloSupports::kMaxRandomPasswordLength).size(),
              PomeloSupports::kMaxRandomPasswordLength);
    EXPECT_EQ(PomeloSupports::makeRandomPasswordWithLength(PomeloSupports::kMaxRandomPasswordLength + 1), "");
}

std::vector<std::string> split(const std::string& address) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t dot; (dot = address.find('.', start)) != std::string::npos; start = dot + 1)
        parts.push_back(address.substr(start, dot - start));
    parts.push_back(address.substr(start));
    return parts;
}

TEST(PomeloSupports, RandomizedAddressPartsLieInRangeAndDifferFromTheOldOnes) {
    struct Case {
        std::string address;
        std::size_t location, length;
    };
    // Old parts at the ends of the drawn range, so that a draw equal to them is likely.
    const Case cases[] = {
        {"2.254.100.7", 0, 4}, {"192.168.2.254", 2, 2}, {"10.0.0.1", 3, 1}, {"10.0.0.1", 1, 0}};
    // Seeds std::rand, so that draws taken from it repeat from run to run.
    std::srand(7);
    for (const Case& c : cases) {
        const std::vector<std::string> old = split(c.address);
        // The range 2 to 254 has 253 values, so without a rule against it an old part inside the
        // range would come up about twice in 500 even draws.
        for (int draw = 0; draw < 500; ++draw) {
            const std::vector<std::string> parts =
                split(PomeloSupports::addressByRandomizeWithMaskRange(c.address, c.location, c.length));
            ASSERT_EQ(parts.size(), old.size());
            for (std::size_t i = 0; i < parts.size(); ++i) {
                // Location 2 with length 2 leaves parts 0 and 1 as they were and checks 2 and 3
                // further down. Length 0 means that no part may change.
                if (i < c.location || i >= c.location + c.length) {
                    ASSERT_EQ(parts[i], old[i]) << c.address;
                    continue;
                }
                const int value = std::stoi(parts[i]);
                ASSERT_GE(value, 2);
                ASSERT_LE(value, 254);
                ASSERT_NE(parts[i], old[i]) << c.address;
            }
        }
    }
}

// 3 + 2 reaches past the four parts, and 5 starts past them even with length 0. 1 + SIZE_MAX wraps
// to 0, so a check of the plain sum would accept it.
TEST(PomeloSupports, RandomizedAddressRefusesARangeOutside) {
    EXPECT_EQ(PomeloSupports::addressByRandomizeWithMaskRange("10.0.0.1", 3, 2), "");
    EXPECT_EQ(PomeloSupports::addressByRandomizeWithMaskRange("10.0.0.1", 5, 0), "");
    EXPECT_EQ(PomeloSupports::addressByRandomizeWithMaskRange("10.0.0.1", 1, SIZE_MAX), "");
}

}  // namespace
