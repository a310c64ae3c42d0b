/*
 * Tests the connection profile through its setters, its display texts and its dataset. Default
 * version and display texts depend on the global session modes, which the fixture puts back to 0
 * after each test, and on the LANGUAGE variable, which a small scope object sets and removes.
 * Several tests store a value through a text setter and then compare the number or raw string
 * behind it.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "Adapter/ConnectionProfile.h"
#include "Adapter/SessionModes.h"

using namespace lumetra;

namespace {

// The user's first language for one test (the display tweak follows it).
class Language {
public:
    explicit Language(const char* language) { setenv("LANGUAGE", language, 1); }
    ~Language() { unsetenv("LANGUAGE"); }
};

// Clears both global modes after each test, even a failed one, so that the order of the tests does
// not matter.
class ProfileModel : public ::testing::Test {
protected:
    void TearDown() override {
        sessionModes::setCapabilityLevel(0);
        sessionModes::setSettingMode(0);
    }
};

}  // namespace

TEST_F(ProfileModel, NewProfileDefaultsFollowTheCapabilityLevel) {
    // Level 3 belongs here although datasetVersionFor does not map it: the version passed in is
    // kept, and a new profile is expected to have 100.
    for (int level : {0, 1, 3}) {
        sessionModes::setCapabilityLevel(level);
        EXPECT_EQ(ConnectionProfile().version(), 100) << level;
    }
    for (int level : {2, 4}) {
        sessionModes::setCapabilityLevel(level);
        EXPECT_EQ(ConnectionProfile().version(), 300) << level;
    }
    // Created while level 4 is still set; the values checked below do not involve the version.
    ConnectionProfile fresh;
    EXPECT_EQ(fresh.channel(), 1);
    EXPECT_EQ(fresh.keyIndex(), 1);
    // Fifteen characters such as 20240131T235959 plus the terminator.
    EXPECT_EQ(fresh.created().size(), 16u);
    EXPECT_EQ(fresh.created(), fresh.modified());
}

// Texts go in, numbers are stored, and some are turned back into text. Input that cannot be parsed
// becomes zero rather than keeping the earlier value.
TEST_F(ProfileModel, AddressesMasksAndPorts) {
    ConnectionProfile profile;
    profile.setSubnetMask("255.255.255.0");
    EXPECT_EQ(profile.subnetPrefix(), 24);
    EXPECT_EQ(profile.subnetMaskText(), "255.255.255.0");
    profile.setSubnetMask("0.0.0.0");
    EXPECT_EQ(profile.subnetMaskText(), "0.0.0.0");
    profile.setSubnetMask("255.255.255.255");
    EXPECT_EQ(profile.subnetMaskText(), "255.255.255.255");
    // Three parts do not make an address, so the result is all zeros.
    profile.setIpAddress("192.168.1");
    EXPECT_EQ(profile.ipAddressText(), "0.0.0.0");
    profile.setFtpPort("21");
    EXPECT_EQ(profile.ftpPort(), 21);
    profile.setFtpPort("ftp");
    EXPECT_EQ(profile.ftpPort(), 0);
    profile.setProxyPort("70000");
    // Numbers too large for the field keep their low bits: 70000 - 65536 = 4464 for the 16-bit
    // port, and 300 - 256 = 44 for the 8-bit channel.
    EXPECT_EQ(profile.proxyPort(), 70000 & 0xFFFF);
    profile.setChannel(300);
    EXPECT_EQ(profile.channel(), 300 & 0xFF);
}

// The stored text holds a backslash in every language; only the text handed out for display
// changes. Under Japanese a yen sign goes in, a backslash is stored and a yen sign comes out.
TEST_F(ProfileModel, YenSignShowsOnlyUnderJapanese) {
    const std::string yen = "\xC2\xA5";
    for (const char* japanese : {"Japanese", "JAPANESE", "ja", "ja_JP"}) {
        Language language(japanese);
        ConnectionProfile profile;
        profile.setProfileName("a" + yen + "b");
        EXPECT_EQ(ptpStringToText(profile.rawProfileName()), "a\\b") << japanese;
        EXPECT_EQ(profile.profileName(), "a" + yen + "b") << japanese;
        // The other direction: a plain backslash typed by the user is also shown as a yen sign.
        profile.setSsid("s\\");
        EXPECT_EQ(profile.ssid(), "s" + yen) << japanese;
    }
    Language english("en_GB");
    ConnectionProfile profile;
    profile.setProfileName("a" + yen + "b");
    // Under English the yen sign is still stored as a backslash, and it is shown that way.
    EXPECT_EQ(profile.profileName(), "a\\b");
}

TEST_F(ProfileModel, TextsKeepTheirCharactersAndTheLimit) {
    ConnectionProfile profile;
    // A two-byte letter and a character outside the basic plane, which takes two UTF-16 units,
    // must both survive the way in and out.
    profile.setProfileName("B\xC3\xBCro \xF0\x9F\x93\xB7");
    EXPECT_EQ(profile.profileName(), "B\xC3\xBCro \xF0\x9F\x93\xB7");
    // 254 characters are the most a PTP string carries besides its terminator, so this name stays
    // whole, while the 400-character server name below is cut to that length.
    profile.setProfileName(std::string(254, 'n'));
    EXPECT_EQ(profile.profileName(), std::string(254, 'n'));
    profile.setFtpServer(std::string(400, 'f'));
    EXPECT_EQ(profile.ftpServer(), std::string(254, 'f'));
    // The explicit length of 10 carries the NUL and the text behind it into the string; the
    // profile must stop at the NUL.
    profile.setUserID(std::string("ann\0hidden", 10));
    EXPECT_EQ(profile.userID(), "ann");
}

// Type 1 gives a different text for each setting mode, or for a current mode of 1. A code without
// a text, such as type 3, gives an empty string.
TEST_F(ProfileModel, DisplayTextsFollowTheCodesAndSettingMode) {
    // Without a strings table every key shows as itself.
    ConnectionProfile profile;
    struct Case {
        int type, mode, setting;
        const char* text;
    };
    for (const Case& c :
         {Case{4, 0, 0, "STR_HTTP_SERVER"}, Case{2, 0, 1, "STR_TRANSFER_WAN"},
          Case{2, 0, 2, "STR_FTP_UPLOAD"}, Case{1, 0, 1, "STR_COMPUTER_LAN"}, Case{1, 1, 2, "STR_PC_MODE"},
          Case{1, 0, 3, "STR_IMAGE_TRANSFER"}, Case{3, 0, 0, ""}}) {
        sessionModes::setSettingMode(c.setting);
        profile.setProfileType(c.type);
        profile.setCurrentMode(c.mode);
        EXPECT_EQ(profile.profileTypeText(), c.text) << c.type << "/" << c.setting;
    }
    profile.setInterfaceType(3);
    sessionModes::setSettingMode(2);
    // The same interface code 3 reads differently once the setting mode changes, so the text has
    // to be worked out at each call.
    EXPECT_EQ(profile.interfaceTypeText(), "STR_WIRELESS_ONLY");
    sessionModes::setSettingMode(1);
    EXPECT_EQ(profile.interfaceTypeText(), "STR_BOTH");
    profile.setAuthenticationType(3);
    // Code 3 has no text, while its neighbour 4 does.
    EXPECT_EQ(profile.authenticationTypeText(), "");
    profile.setAuthenticationType(4);
    EXPECT_EQ(profile.authenticationTypeText(), "STR_WPA2_PSK");
    profile.setEncriptionMode(2);
    EXPECT_EQ(profile.encriptionModeText(), "STR_WEP128");
    profile.setLanMode(1);
    EXPECT_EQ(profile.lanModeText(), "STR_ADHOC");
}

// A profile can hold several hosts after reading a dataset, but setting one replaces the whole
// list. The test first builds a dataset with three entries, since the setter alone would never
// give more than one.
TEST_F(ProfileModel, SetPairedHostLeavesOneEntry) {
    ConnectionProfile profile;
    const std::vector<uint8_t> bytes = [] {
        ConnectionProfile three;
        HostEntry host;
        host.name = ptpStringFromText("x");
        three.setPairedHost(host);
        std::vector<uint8_t> one = three.dataset();
        // Append two more entries and raise the count to 3.
        const size_t countAt = one.size() - 4 - host.size();
        // The count is little-endian, so changing its lowest byte turns 1 into 3.
        one[countAt] = 3;
        // Copied out first, because a vector cannot take a range of its own elements as the source
        // of an insert.
        std::vector<uint8_t> entry(one.end() - static_cast<long>(host.size()), one.end());
        one.insert(one.end(), entry.begin(), entry.end());
        one.insert(one.end(), entry.begin(), entry.end());
        return one;
    }();
    profile.readDataset(bytes.data(), bytes.size());
    // Stops here if the three entries did not arrive, since the check after the setter would then
    // prove nothing.
    ASSERT_EQ(profile.pairedHosts().size(), 3u);
    HostEntry mine;
    // One changed identifier byte sets this host apart from the three read, so the last check
    // shows that the new entry is the one that stayed.
    mine.identifier[0] = 9;
    profile.setPairedHost(mine);
    ASSERT_EQ(profile.pairedHosts().size(), 1u);
    EXPECT_EQ(profile.pairedHosts()[0], mine);
}
