// The rules behind the profile pages, without a window: the profile name page's rules, the wireless
// key rule and settings, the FTP port rule and settings, the TCP/IP settings, subnet masks, the
// choices each adapter model offers, the profile list's selection rules and the summary's rows.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "Adapter/AdapterController.h"
#include "Adapter/ConnectionProfile.h"
#include "Adapter/SessionModes.h"
#include "AdapterModes.h"
#include "AddressMask.h"
#include "FtpPortRule.h"
#include "FtpSettings.h"
#include "ProfileChoices.h"
#include "ProfileNameSettings.h"
#include "ProfileSelection.h"
#include "ProfileSummary.h"
#include "TcpipSettings.h"
#include "WirelessKeyRule.h"
#include "WirelessSettings.h"
#include "orvel/ui/application.h"
#include "orvel/ui/testing.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/window.h"

using namespace lumetra;

namespace {

// Runs the profile pages' rule functions directly and compares what they return with literal
// expected values, mostly from tables of cases. The settings tests start from a complete set,
// change part of it for each case, and check the next page, the failure key or the stored profile.
// The store functions write settings into a ConnectionProfile and the matching read functions
// rebuild them, so those tests also check the round trip. The port formatter test is the one that
// needs an application, a window and simulated typing. The summary test changes the session's
// setting mode, which outlives a test, and sets it to 0 when it ends.
TEST(WirelessKey, FollowsTheRuleOfItsEncryption) {
    struct Case {
        std::optional<int> encryption;
        std::string key;
        int error;
    };
    // 64 characters pass for AES because all of them are hex digits. In the table, 63 times "a"
    // plus "g" has the same length and is refused, while 63 times "z" passes as plain text.
    const std::string hex64(64, 'a');
    // WEP64 takes 5 characters or 10 hex digits, WEP128 13 or 26. Hex digits between the two
    // lengths are incomplete rather than wrong, because more typing can still complete them.
    // "abcdefghijklmn" has 14 characters and letters beyond f, so it can no longer grow into the
    // 26-digit form and is unusable at once.
    const Case cases[] = {
        {kWep64, "abcde", kKeyValid},
        {kWep64, "0123456789", kKeyValid},
        {kWep64, "ABCDEF0123", kKeyValid},
        {kWep64, "0123456", kKeyHexIncomplete},  // 7 hex digits: no message yet
        {kWep64, "012345678g", kKeyUnusable},    // a letter beyond F
        {kWep64, "01234567890", kKeyUnusable},   // longer than the hex form
        {kWep64, "abcd", kKeyTooShort},
        {kWep64, "", kKeyTooShort},
        {std::nullopt, "abcde", kKeyValid},  // no usable selection: WEP64
        {kWep128, "abcdefghijklm", kKeyValid},
        {kWep128, std::string(26, 'F'), kKeyValid},
        {kWep128, std::string(20, '0'), kKeyHexIncomplete},
        {kWep128, "abcdefghijklmn", kKeyUnusable},
        {kTkip, "abcdefgh", kKeyValid},
        {kAes, std::string(63, 'z'), kKeyValid},
        {kAes, hex64, kKeyValid},
        {kTkip, std::string(63, 'a') + "g", kKeyUnusable},
        {kAes, std::string(65, 'a'), kKeyUnusable},
        {kTkip, "abcdefg", kKeyTooShort},
        {kNoEncryption, "", kKeyValid},
        {kNoEncryption, "a", kKeyUnusable},
        {kAes, "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", kKeyValid},  // characters, not bytes
    };
    for (const Case& c : cases) {
        const int error = wirelessKeyError(c.encryption, c.key);
        // An empty optional is printed as -1, which only serves to identify the failing case.
        EXPECT_EQ(error, c.error) << c.encryption.value_or(-1) << " " << c.key;
        // A key that is too short or incomplete can still become valid with the next keystroke, so
        // only the unusable result may raise a message during typing.
        EXPECT_EQ(showsKeyMessageWhileTyping(error), c.error == kKeyUnusable) << c.key;
    }
    // The message keys are C strings, so EXPECT_STREQ compares their characters and not their
    // addresses. TKIP and AES share one message, and no selection gets the WEP64 one, in line with
    // the key rule above.
    EXPECT_STREQ(wirelessKeyRule(kWep64).messageKey, "STR_ERR_WEB64_KEY");
    EXPECT_STREQ(wirelessKeyRule(kWep128).messageKey, "STR_ERR_WEB128_KEY");
    EXPECT_STREQ(wirelessKeyRule(kTkip).messageKey, "STR_ERR_TKIP_KEY");
    EXPECT_STREQ(wirelessKeyRule(kAes).messageKey, "STR_ERR_TKIP_KEY");
    EXPECT_STREQ(wirelessKeyRule(std::nullopt).messageKey, "STR_ERR_WEB64_KEY");
}

TEST(FtpPort, AcceptsOnlyWhatThePortRuleAllows) {
    // An empty text counts as valid, and so does a single 0. A leading zero is accepted in "021",
    // but a text of several zeros is not. "99999" has an allowed length and fails on its value,
    // since the highest port is 65535.
    const std::pair<const char*, bool> cases[] = {
        {"", true},        {"0", true},   {"21", true},     {"65535", true}, {"65536", false},
        {"123456", false}, {"00", false}, {"000", false},   {"2a", false},   {"-1", false},
        {" 21", false},    {"021", true}, {"99999", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(isValidPortCompletely(text), valid) << text;
}

TEST(FtpPort, TheFormatterRefusesKeystrokesThatBreakTheRule) {
    orvel::ui::Application app;
    auto window = std::make_shared<orvel::ui::Window>(orvel::ui::Rect{{0, 0}, {200, 60}});
    auto field = std::make_shared<orvel::ui::TextField>(orvel::ui::Rect{{10, 20}, {100, 22}});
    // The tag is how the driver finds the field: driver.type below sends its keys to 1002, so the
    // two numbers must stay equal.
    field->setTag(1002);
    field->setFormatter(std::make_shared<LMPortFormatterFTPSettings>());
    window->contentView()->addSubview(field);
    window->makeKeyAndOrderFront();
    orvel::ui::testing::Driver driver(*window);
    // Each pair holds the keys sent and the text left in the field. For "65536" the first four
    // digits give 6553; the last 6 would make 65536, above 65535, so that keystroke is refused and
    // 6553 stays. "123456" loses its sixth digit and "00" its second zero.
    const std::pair<const char*, const char*> typed[] = {
        {"21", "21"},        {"65535", "65535"}, {"0", "0"},  {"65536", "6553"},
        {"123456", "12345"}, {"00", "0"},        {"2a", "2"},
    };
    for (const auto& [keys, shown] : typed) {
        // The field is shared by all cases, so it is emptied first; otherwise the next keys would
        // be judged together with the text left by the case before.
        field->setStringValue("");
        driver.type(1002, keys);
        EXPECT_EQ(field->stringValue(), shown) << keys;
    }
    window->close();
}

TEST(SubnetMask, SuggestedFromTheAddressClass) {
    // The first number decides: 10 and 126 give one 255, 128 to 191 give two, and 192 gives three.
    // 0, 127 and 224 lie outside those classes and also get 255.255.255.0. A text that is not a
    // full address, such as "192.168.0" or one with 300 in it, gives no suggestion at all.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"10.1.2.3", "255.0.0.0"},
        {"126.0.0.1", "255.0.0.0"},
        {"172.16.0.1", "255.255.0.0"},
        {"128.0.0.1", "255.255.0.0"},
        {"191.255.0.1", "255.255.0.0"},
        {"192.168.0.1", "255.255.255.0"},
        {"127.0.0.1", "255.255.255.0"},
        {"0.1.2.3", "255.255.255.0"},
        {"224.0.0.1", "255.255.255.0"},
        {"192.168.0", std::nullopt},
        {"", std::nullopt},
        {"300.1.1.1", std::nullopt},
    };
    for (const auto& [address, mask] : cases) EXPECT_EQ(addressMask(address), mask) << address;
}

TEST(SubnetMask, IsOnesFollowedOnlyByZeros) {
    const std::pair<const char*, bool> cases[] = {
        {"255.255.255.0", true},   {"255.0.0.0", true},
        {"255.255.255.252", true}, {"0.0.0.0", true},
        {"255.255.255.255", true}, {"255.255.0.255", false},
        {"255.254.255.0", false},  {"0.255.0.0", false},
        {"255.255.255", false},    {"", false},
        {"128.0.0.0", true},       {"255.255.128.1", false},
    };
    for (const auto& [mask, valid] : cases) EXPECT_EQ(isValidMaskOfAddress(mask), valid) << mask;
}

// Reduces the rows to their name keys in list order, so comparing two key lists checks the order
// as well as the content.
std::vector<std::string> keysOf(const std::vector<Choice>& rows) {
    std::vector<std::string> keys;
    for (const Choice& row : rows) keys.emplace_back(row.nameKey);
    return keys;
}

TEST(ProfileChoicesTest, ProfileTypesAndInterfacesFollowTheAdapterModel) {
    using Keys = std::vector<std::string>;
    // Order matters in these lists, because indexOfProfileType returns a position in them.
    EXPECT_EQ(keysOf(profileTypeChoices(1, 0)), (Keys{"STR_COMPUTER_LAN", "STR_TRANSFER_WAN"}));
    EXPECT_EQ(keysOf(profileTypeChoices(2, 1)),
              (Keys{"STR_IMAGE_TRANSFER", "STR_FTP_UPLOAD", "STR_PC_MODE", "STR_HTTP_SERVER"}));
    EXPECT_EQ(keysOf(profileTypeChoices(3, 2)),
              (Keys{"STR_IMAGE_TRANSFER", "STR_FTP_UPLOAD", "STR_PC_MODE"}));
    EXPECT_EQ(keysOf(interfaceChoices(1)), (Keys{"STR_ETHERNET_ONLY", "STR_BOTH"}));
    EXPECT_TRUE(interfaceChoices(2).empty());
    // Model 2 offers no interface list, as its network type is fixed at 3. Model 1 does offer a
    // list, so it has no fixed type; a caller must handle the empty optional.
    EXPECT_EQ(fixedNetworkType(2), 3);
    EXPECT_EQ(fixedNetworkType(3), 1);
    EXPECT_EQ(fixedNetworkType(1), std::nullopt);

    // A PC-mode profile (type 1, mode 1) selects the PC-mode row off an LM8 set-up.
    const auto lm9 = profileTypeChoices(2, 1);
    // The arguments after the list are the profile type, the setting mode and the current mode.
    // Type 1 with current mode 1 gives row 2, STR_PC_MODE, while the same type with current mode 2
    // gives row 0, STR_IMAGE_TRANSFER. Type 0 belongs to no row, so the result is empty and must
    // not be used as an index.
    EXPECT_EQ(indexOfProfileType(lm9, 1, 2, 1), 2u);
    EXPECT_EQ(indexOfProfileType(lm9, 1, 2, 2), 0u);
    EXPECT_EQ(indexOfProfileType(lm9, 2, 3, 3), 1u);
    EXPECT_EQ(indexOfProfileType(lm9, 0, 2, 0), std::nullopt);
    EXPECT_EQ(indexOfProfileType(profileTypeChoices(1, 0), 1, 1, 1), 0u) << "LM8 has no PC mode";
    // Network types 2 and 3 go through the wireless page 1100 first; type 1 skips it and goes
    // straight to the TCP/IP page 1200.
    EXPECT_EQ(pageAfterNetworkType(3), 1100);
    EXPECT_EQ(pageAfterNetworkType(2), 1100);
    EXPECT_EQ(pageAfterNetworkType(1), 1200);
}

TEST(ProfileChoicesTest, WirelessListsOfferOnlyWhatTheAdapterAccepts) {
    using Keys = std::vector<std::string>;
    // Mode 0 is infrastructure and mode 1 ad hoc; ad hoc loses both PSK mechanisms.
    EXPECT_EQ(keysOf(authenticateMechanismsWithMode(0)),
              (Keys{"STR_OPEN_SYSTEM", "STR_SHARED_KEY", "STR_PSK", "STR_WPA2_PSK"}));
    EXPECT_EQ(keysOf(authenticateMechanismsWithMode(1)), (Keys{"STR_OPEN_SYSTEM", "STR_SHARED_KEY"}));
    // The argument is the stored mechanism number, not a row position: WPA2-PSK is number 4 but
    // stands at position 3 in the list above. Number 3 has no entry, so its list of encryption
    // types is empty.
    EXPECT_EQ(keysOf(encryptionTypesWithMechanism(0)),
              (Keys{"STR_NO_ENCRIPTION", "STR_WEP64", "STR_WEP128"}));
    EXPECT_EQ(keysOf(encryptionTypesWithMechanism(1)), (Keys{"STR_WEP64", "STR_WEP128"}));
    EXPECT_EQ(keysOf(encryptionTypesWithMechanism(2)), (Keys{"STR_TKIP", "STR_AES"}));
    EXPECT_EQ(keysOf(encryptionTypesWithMechanism(4)), (Keys{"STR_AES"}));
    EXPECT_TRUE(encryptionTypesWithMechanism(3).empty());
    // Stops the test here if the size is wrong, because the lines below index into the list and
    // would read past its end.
    ASSERT_EQ(channelTexts().size(), 26u);
    EXPECT_EQ(channelTexts().front(), "1");
    // Position 13 already holds channel 36, so a row's position cannot be turned into a channel
    // number by adding one.
    EXPECT_EQ(channelTexts()[13], "36");
    EXPECT_EQ(channelTexts().back(), "165");
}

// Profiles as the adapter delivered them: a name, or none for one it refused (protected).
std::map<int, std::unique_ptr<ConnectionProfile>> storedProfiles(
    const std::vector<std::optional<std::string>>& names) {
    // The map's keys count from 0 in the order of the names, as the adapter's indexes do. A
    // refused profile still takes up its index, so the ones after it do not move.
    std::map<int, std::unique_ptr<ConnectionProfile>> profiles;
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto profile = std::make_unique<ConnectionProfile>();
        if (names[i])
            profile->setProfileName(*names[i]);
        else
            profile->setUnreadable(true);
        // Ownership passes to the map here; the local pointer is null afterwards.
        profiles[static_cast<int>(i)] = std::move(profile);
    }
    return profiles;
}

TEST(ProfileList, RowsKeepTheAdaptersIndexesAndNumberTheProtectedOnes) {
    const auto rows = profileRows(storedProfiles({"Home", std::nullopt, "Home", std::nullopt, std::nullopt}));
    // Five stored profiles give six rows, because the add-new row is appended last. ASSERT is
    // needed since the checks below index up to row 5.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].name, "Home");
    EXPECT_TRUE(rows[0].editable);
    EXPECT_EQ(rows[2].index, 2) << "the second profile named Home is its own row";
    EXPECT_EQ(rows[1].name, "STR_PROTECTED_PROFILE") << "no strings table here: the key";
    EXPECT_TRUE(rows[1].locked);
    EXPECT_FALSE(rows[1].editable);
    EXPECT_EQ(rows[5].name, "STR_ADD_NEW_PROFILE");
    // The add-new row stands for no stored profile, so it has no index, and code that needs one
    // must test for it first.
    EXPECT_EQ(rows[5].index, std::nullopt);
    // Being neither editable nor locked sets the add-new row apart from readable and protected
    // profiles alike.
    EXPECT_FALSE(rows[5].editable || rows[5].locked);
}

TEST(ProfileList, SelectionRules) {
    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> stored;
        std::uint32_t maxProfiles;
        // A row position, with -1 for no selection. The add-new row comes after the stored ones,
        // so its position equals the number of stored profiles.
        int selected;
        // The page to go to, or empty when the wizard must stay where it is.
        std::optional<int> next;
        std::string message;
        bool beginsNew = false;
    };
    // In "AddNewWhenFull" four profiles are stored and the limit is 4, so row 4, the add-new row,
    // leads nowhere. When every stored profile is protected and the adapter is full, that message
    // wins over the full one and appears even without a selection. With no profiles and no slots
    // the full message is used, so an empty list does not count as all protected.
    const Case cases[] = {
        {"NothingSelected", {"A"}, 5, -1, std::nullopt, ""},
        {"StoredProfile", {"A", "B"}, 5, 1, 800, ""},
        {"UneditableType", {"A", "Http"}, 5, 1, std::nullopt, ""},
        {"Locked", {"A", std::nullopt}, 5, 1, std::nullopt, "STR_SELECT_PROTECTED_PROFILE"},
        {"AddNewWithRoom", {"A"}, 5, 1, 800, "", true},
        {"AddNewOnEmptyAdapter", {}, 5, 0, 800, "", true},
        {"AddNewWhenFull", {"A", "B", "C", "D"}, 4, 4, std::nullopt, "STR_ERR_PROFILE_FULL"},
        {"AddNewWithNoSlots", {}, 0, 0, std::nullopt, "STR_ERR_PROFILE_FULL"},
        {"AllProtectedOverrides",
         {std::nullopt, std::nullopt},
         2,
         2,
         std::nullopt,
         "STR_ALL_PROTECTED_PROFILES"},
        {"AllProtectedWithoutSelection",
         {std::nullopt, std::nullopt},
         2,
         -1,
         std::nullopt,
         "STR_ALL_PROTECTED_PROFILES"},
    };
    for (const Case& c : cases) {
        const auto rows = profileRows(storedProfiles(c.stored));
        // The callback supplies the profile type for an index. Here "Http" answers 3, a type that
        // cannot be edited, and any other name answers 1. It may use the index as a row position
        // because storedProfiles numbers its entries without gaps.
        const auto outcome = selectionOutcome(rows, c.selected, c.maxProfiles, [&](int index) {
            return rows[static_cast<std::size_t>(index)].name == "Http" ? 3 : 1;
        });
        EXPECT_EQ(outcome.next, c.next) << c.name;
        EXPECT_EQ(outcome.messageKey, c.message) << c.name;
        EXPECT_EQ(outcome.beginsNewProfile, c.beginsNew) << c.name;
    }
    // Checked outside the table because its cases do not record a message argument: four stored
    // profiles against a limit of 4 must put "4" into the message.
    const auto full =
        selectionOutcome(profileRows(storedProfiles({"A", "B", "C", "D"})), 4, 4, [](int) { return 1; });
    EXPECT_EQ(full.messageArgument, "4") << "the full message names the limit";
}

TEST(ProfileList, OnlyADeliveredStoredProfileIsDeletedOrEditedAndAnyOtherChoiceAddsANewOne) {
    const auto rows = profileRows(storedProfiles({"Home", std::nullopt}));
    ASSERT_EQ(rows.size(), 3u);
    // The cases point into rows, so rows must neither change nor go away while they are in use. A
    // null pointer means that nothing is selected.
    const struct {
        const ProfileRow* row;
        bool deletable;
        int editMode;
        std::optional<int> index;
    } cases[] = {
        {&rows[0], true, AdapterController::kEditCurrent, 0},
        {&rows[1], false, AdapterController::kEditAdd, std::nullopt},  // protected
        {&rows[2], false, AdapterController::kEditAdd, std::nullopt},  // the add-new row
        {nullptr, false, AdapterController::kEditAdd, std::nullopt},
    };
    for (const auto& c : cases) {
        // The null case has no row to take a name from, so it gets a fixed label for the failure
        // output.
        const std::string name = c.row ? c.row->name : "none";
        EXPECT_EQ(rowDeletable(c.row), c.deletable) << name;
        // An index is returned only together with kEditCurrent. A protected row falls back to
        // adding, so a profile that could not be read is never opened for editing.
        const ProfileEdit edit = profileEditFor(c.row);
        EXPECT_EQ(edit.editMode, c.editMode) << name;
        EXPECT_EQ(edit.index, c.index) << name;
    }
}

TEST(ProfileList, ProfileModeFollowsTheSettingMode) {
    // The two numberings differ and cannot be converted by arithmetic: 2 becomes 1, 3 becomes 0,
    // and both 1 and 0 become 2.
    EXPECT_EQ(profileModeForSettingMode(2), 1);
    EXPECT_EQ(profileModeForSettingMode(3), 0);
    EXPECT_EQ(profileModeForSettingMode(1), 2);
    EXPECT_EQ(profileModeForSettingMode(0), 2);
}

using Rows = std::vector<SummaryRow>;
// Values such as STR_ON are string keys, since no strings table is loaded here; names, addresses
// and ports are the profile's own texts.
SummaryRow data(const char* name, std::string value) { return {name, std::move(value), kDataRow}; }
SummaryRow spacer() { return {"", "", kSpacerRow}; }
SummaryRow heading(const char* name) { return {name, "", kHeadingRow}; }

// Each case fills a fresh profile and compares the complete list of rows, so a missing, extra or
// misplaced row fails, spacers and headings included.
TEST(Summary, RowsOfEachKindOfProfile) {
    struct Case {
        const char* name;
        std::function<void(ConnectionProfile&)> arrange;
        // Used twice: set as the session's mode and passed to summaryRows. The two must agree for
        // the expected texts to fit.
        int settingMode;
        Rows expected;
    };
    // Sets what each case needs. Interface 1 is shown as Ethernet only and gives no wireless
    // section; 3 is shown as both and adds one.
    const auto general = [](ConnectionProfile& p, int type, int interface) {
        p.setProfileName("P");
        p.setProfileType(type);
        p.setInterfaceType(interface);
    };
    const Case cases[] = {
        {"EthernetAutomatic",
         [&](ConnectionProfile& p) {
             general(p, 1, 1);
             // With the obtain flags set, a single row replaces the address, mask, gateway and DNS
             // rows.
             p.setTcpipFlags(3);
         },
         1,
         {data("STR_PROFILE_NAME", "P"), data("STR_PROFILE_TYPE", "STR_COMPUTER_LAN"),
          data("STR_INTERFACE_TYPE", "STR_ETHERNET_ONLY"), spacer(), heading("PAGE1200_CAPTION"),
          data("STR_OBTAIN_IP", "STR_ON")}},
        {"WirelessWithoutEncryptionFixedAddress",
         [&](ConnectionProfile& p) {
             general(p, 1, 3);
             p.setSsid("net");
             p.setChannel(6);
             // 0x40 marks the gateway as in use. The DNS bit 0x80 is not set, so the expected rows
             // end with the gateway and have no DNS row.
             p.setTcpipFlags(0x40);
             p.setIpAddress("192.168.0.9");
             p.setSubnetMask("255.255.255.0");
             p.setDefaultGateway("192.168.0.1");
         },
         1,
         {data("STR_PROFILE_NAME", "P"), data("STR_PROFILE_TYPE", "STR_COMPUTER_LAN"),
          data("STR_INTERFACE_TYPE", "STR_BOTH"), spacer(), heading("PAGE1100_CAPTION"),
          data("STR_NETWORK_NAME", "net"), data("STR_NETWORK_TYPE", "STR_INFRASTRUCTURE"),
          data("STR_CHANNEL", "6"), data("STR_AUTHENTICATION", "STR_OPEN_SYSTEM"),
          data("STR_ENCRIPTION", "STR_NO_ENCRIPTION"), spacer(), heading("PAGE1200_CAPTION"),
          data("STR_IP_ADDRESS", "192.168.0.9"), data("STR_SUBNET_MASK", "255.255.255.0"),
          data("STR_DEFAULT_GATEWAY", "192.168.0.1")}},
        {"WirelessWithKey",
         [&](ConnectionProfile& p) {
             general(p, 1, 3);
             // Authentication 4 is WPA2-PSK and encryption 4 is AES. This case sets no network
             // name, channel or key index, so the rows show an empty name, channel 1 and key index
             // 1.
             p.setAuthenticationType(4);
             p.setEncriptionMode(4);
             p.setEncriptionKey("abcdefghijkl");
             p.setTcpipFlags(3);
         },
         1,
         {data("STR_PROFILE_NAME", "P"), data("STR_PROFILE_TYPE", "STR_COMPUTER_LAN"),
          data("STR_INTERFACE_TYPE", "STR_BOTH"), spacer(), heading("PAGE1100_CAPTION"),
          data("STR_NETWORK_NAME", ""), data("STR_NETWORK_TYPE", "STR_INFRASTRUCTURE"),
          data("STR_CHANNEL", "1"), data("STR_AUTHENTICATION", "STR_WPA2_PSK"),
          data("STR_ENCRIPTION", "STR_AES"), data("STR_ENCRIPTION_KEY", maskedSecret("abcdefghijkl")),
          data("STR_ENCRIPTION_KEY_INDEX", "1"), spacer(), heading("PAGE1200_CAPTION"),
          data("STR_OBTAIN_IP", "STR_ON")}},
        {"FtpAnonymousWithoutProxy",
         [&](ConnectionProfile& p) {
             general(p, 2, 1);
             p.setTcpipFlags(3);
             p.setFtpServer("ftp.example.org");
             p.setFtpPort("21");
             p.setFtpPath("/up");
             // 0x02 is the anonymous flag. It replaces the user name and password rows with one
             // row that says the login is anonymous.
             p.setFtpFlags(0x02);
             // The user name is in the profile but must not reach the summary, because the
             // anonymous flag puts it out of use.
             p.setUserID("kept");
         },
         2,
         {data("STR_PROFILE_NAME", "P"), data("STR_PROFILE_TYPE", "STR_FTP_UPLOAD"),
          data("STR_INTERFACE_TYPE", "STR_ETHERNET_ONLY"), spacer(), heading("PAGE1200_CAPTION"),
          data("STR_OBTAIN_IP", "STR_ON"), spacer(), heading("PAGE1300_CAPTION"),
          data("STR_FTP_SERVER", "ftp.example.org"), data("STR_FTP_SERVER_PORT", "21"),
          data("STR_FTP_SERVER_PATH", "/up"), data("STR_SERVER_TYPE", "STR_FTP"),
          data("STR_USE_ANONYMOUS_LOGIN", "STR_ON"), data("STR_PASSIVE_MODE", "STR_OFF")}},
        {"FtpLoginProxySftpOnLm8",
         [&](ConnectionProfile& p) {
             general(p, 2, 1);
             // Only the DNS bit is set, so a DNS row follows the mask and there is no gateway row.
             p.setTcpipFlags(0x80);
             p.setIpAddress("10.0.0.2");
             p.setSubnetMask("255.0.0.0");
             p.setDnsServer("10.0.0.53");
             p.setFtpServer("s");
             p.setFtpPort("2121");
             // Proxy, SFTP and passive mode together, 0x89. The proxy bit brings the two proxy
             // rows and the passive bit turns passive mode on. The SFTP bit leaves no trace,
             // because setting mode 1 has no server type row.
             p.setFtpFlags(0x80 | 0x08 | 0x01);
             p.setUserID("me");
             p.setPassword("secret12");
             p.setProxyServer("proxy");
             p.setProxyPort("8080");
         },
         1,
         {data("STR_PROFILE_NAME", "P"), data("STR_PROFILE_TYPE", "STR_TRANSFER_WAN"),
          data("STR_INTERFACE_TYPE", "STR_ETHERNET_ONLY"), spacer(), heading("PAGE1200_CAPTION"),
          data("STR_IP_ADDRESS", "10.0.0.2"), data("STR_SUBNET_MASK", "255.0.0.0"),
          data("STR_DNS_SERVER", "10.0.0.53"), spacer(), heading("PAGE1300_CAPTION"),
          data("STR_FTP_SERVER", "s"), data("STR_FTP_SERVER_PORT", "2121"), data("STR_FTP_SERVER_PATH", ""),
          data("STR_USERNAME", "me"),
          data("STR_PASSWORD", "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"),
          data("STR_PROXY_SERVER", "proxy"), data("STR_PROXY_SERVER_PORT", "8080"),
          data("STR_PASSIVE_MODE", "STR_ON")}},
    };
    for (const Case& c : cases) {
        // The type and interface texts follow the session's setting mode.
        sessionModes::setSettingMode(c.settingMode);
        // A new profile for each case keeps values set by an earlier one, such as a network name,
        // out of the rows.
        ConnectionProfile profile;
        c.arrange(profile);
        EXPECT_EQ(summaryRows(profile, c.settingMode), c.expected) << c.name;
    }
    // The setting mode belongs to the session and not to this test, so it is put back to 0;
    // otherwise tests that run later in the same process would see the last case's mode.
    sessionModes::setSettingMode(0);
}

TEST(Summary, SecretsShowAsOneBulletPerCharacter) {
    EXPECT_EQ(maskedSecret(""), "");
    EXPECT_EQ(maskedSecret("12345678"), "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");
    // The text takes five bytes in UTF-8 but has three characters, so three bullets are expected.
    EXPECT_EQ(maskedSecret("\u00e9t\u00e9"), "\u2022\u2022\u2022") << "characters, not bytes";
    EXPECT_TRUE(spansTable(kSpacerRow));
    EXPECT_TRUE(spansTable(kHeadingRow));
    EXPECT_FALSE(spansTable(kDataRow));
}

}  // namespace

namespace {

// The smallest set that lets the page go on: a server, a valid port and a user. Anonymous login
// and the proxy stay off, so each case switches on only what it is about.
FtpSettings completeFtp() {
    FtpSettings s;
    s.server = "ftp.example.org";
    s.port = "21";
    s.user = "me";
    return s;
}

}  // namespace

TEST(FtpSettingsRule, NextLeadsToTheSummaryOnlyOnceTheEntriesInUseAreComplete) {
    struct Case {
        const char* name;
        std::function<void(FtpSettings&)> change;
        bool complete;
    };
    // An entry counts only while it is in use. The user may be empty once the login is anonymous,
    // and the proxy's server and port are checked only with the proxy on. An empty port passes
    // because it stands for port 0, which the port rule accepts.
    const Case cases[] = {
        {"Complete", [](FtpSettings&) {}, true},
        {"NoServer", [](FtpSettings& s) { s.server.clear(); }, false},
        {"NoPortIsPortZero", [](FtpSettings& s) { s.port.clear(); }, true},
        {"PortOutOfRange", [](FtpSettings& s) { s.port = "65536"; }, false},
        {"NoUser", [](FtpSettings& s) { s.user.clear(); }, false},
        {"AnonymousWithoutUser",
         [](FtpSettings& s) {
             s.anonymous = true;
             s.user.clear();
         },
         true},
        {"ProxyWithoutServer",
         [](FtpSettings& s) {
             // The proxy port is valid here, so the missing proxy server alone must hold the page
             // back.
             s.proxy = true;
             s.proxyPort = "8080";
         },
         false},
        {"ProxyPortOutOfRange",
         [](FtpSettings& s) {
             s.proxy = true;
             s.proxyServer = "proxy";
             s.proxyPort = "99999";
         },
         false},
        {"ProxyComplete",
         [](FtpSettings& s) {
             s.proxy = true;
             s.proxyServer = "proxy";
             s.proxyPort = "8080";
         },
         true},
        {"ProxyTextsWithTheProxyOff", [](FtpSettings& s) { s.proxyServer = "proxy"; }, true},
    };
    for (const Case& c : cases) {
        FtpSettings settings = completeFtp();
        c.change(settings);
        // 1400 is the summary page; an empty result means that the entries are not complete and
        // the wizard stays.
        EXPECT_EQ(ftpSettingsNextPage(settings), c.complete ? std::optional<int>(1400) : std::nullopt)
            << c.name;
    }
}

TEST(FtpSettingsRule, TheProfileKeepsWhatThePageShowedAndTheFlagsSayWhatIsInUse) {
    struct Case {
        const char* name;
        std::function<void(FtpSettings&)> change;
        // Passive is 0x01, anonymous 0x02, SFTP 0x08 and proxy 0x80, combined bit by bit. A plain
        // login sets none of them.
        int flags;
        // What the profile must hold after storing. The proxy port reads "0" wherever the settings
        // left it empty, even with the proxy on.
        std::string user, proxyServer, proxyPort;
    };
    const Case cases[] = {
        {"Login", [](FtpSettings&) {}, 0x00, "me", "", "0"},
        {"Anonymous",
         [](FtpSettings& s) {
             s.anonymous = true;
             s.user.clear();
         },
         0x02, "", "", "0"},
        {"PassiveSftpAndProxy",
         [](FtpSettings& s) {
             s.passive = true;
             s.sftp = true;
             s.proxy = true;
             s.proxyServer = "proxy";
         },
         0x01 | 0x08 | 0x80, "me", "proxy", "0"},
        {"ProxyWithItsPort",
         [](FtpSettings& s) {
             s.proxy = true;
             s.proxyServer = "proxy";
             s.proxyPort = "3128";
         },
         0x80, "me", "proxy", "3128"},
    };
    for (const Case& c : cases) {
        FtpSettings settings = completeFtp();
        // Set before the change, so the anonymous case also starts with a password and can show
        // that it does not come back.
        settings.password = "secret";
        c.change(settings);
        ConnectionProfile profile;
        storeFtpSettings(settings, profile);
        EXPECT_EQ(profile.ftpFlags(), c.flags) << c.name;
        EXPECT_EQ(profile.ftpServer(), "ftp.example.org") << c.name;
        EXPECT_EQ(profile.ftpPortText(), "21") << c.name;
        EXPECT_EQ(profile.userID(), c.user) << c.name;
        EXPECT_EQ(profile.proxyServer(), c.proxyServer) << c.name;
        EXPECT_EQ(profile.proxyPortText(), c.proxyPort) << c.name;

        // Reads the settings back from the profile, so a flag that was written with one bit and
        // read with another would show up here.
        const FtpSettings shown = ftpSettingsOf(profile, true);
        EXPECT_EQ(shown.anonymous, settings.anonymous) << c.name;
        EXPECT_EQ(shown.passive, settings.passive) << c.name;
        EXPECT_EQ(shown.sftp, settings.sftp) << c.name;
        EXPECT_EQ(shown.proxy, settings.proxy) << c.name;
        EXPECT_EQ(shown.user, settings.user) << c.name;
        // An anonymous login comes back without a password, although "secret" was in the settings
        // that were stored.
        EXPECT_EQ(shown.password, settings.anonymous ? "" : "secret") << c.name;
        EXPECT_EQ(shown.proxyServer, settings.proxyServer) << c.name;
    }
}

TEST(FtpSettingsRule, PortZeroShowsEmptyUnlessAskedForAndAnEmptyPortIsStoredAsZero) {
    FtpSettings settings = completeFtp();
    settings.port.clear();
    ConnectionProfile profile;
    storeFtpSettings(settings, profile);
    EXPECT_EQ(profile.ftpPortText(), "0");
    // The second argument decides how port 0 is shown: false leaves the field empty, true shows
    // "0". The stored value is the same in both cases, and a real port such as 21 still appears
    // with false.
    EXPECT_EQ(ftpSettingsOf(profile, false).port, "");
    EXPECT_EQ(ftpSettingsOf(profile, true).port, "0");
    profile.setFtpPort("21");
    EXPECT_EQ(ftpSettingsOf(profile, false).port, "21");
}

TEST(FtpSettingsRule, TheServerTypeIsChosenOnlyOnAnLm9OrTheCamerasEthernet) {
    // This agrees with the summary, which leaves out the server type row for an LM8 profile even
    // when its SFTP flag is set.
    EXPECT_FALSE(ftpServerTypeSelectable(kFileSettingMode));
    EXPECT_FALSE(ftpServerTypeSelectable(kLm8SettingMode));
    EXPECT_TRUE(ftpServerTypeSelectable(kLm9SettingMode));
    EXPECT_TRUE(ftpServerTypeSelectable(kCameraEthernetSettingMode));
}

namespace {

// A complete fixed address, with automatic, gateway and DNS left off, from which the cases depart.
TcpipSettings fixedAddress() {
    TcpipSettings s;
    s.address = "192.168.1.20";
    s.mask = "255.255.255.0";
    return s;
}

}  // namespace

TEST(TcpipSettingsRule, NextNeedsEveryAddressInUseAndRefusesWhatIsNoAddressOrNoMask) {
    struct Case {
        const char* name;
        std::function<void(TcpipSettings&)> change;
        bool complete;
        std::optional<std::string> failure;
    };
    const Case cases[] = {
        {"Fixed", [](TcpipSettings&) {}, true, std::nullopt},
        {"AutomaticIgnoresTheAddresses",
         [](TcpipSettings& s) {
             // The broken address and the missing gateway address would each stop the page, but an
             // automatic set-up uses neither, so it is complete and has no failure.
             s.automatic = true;
             s.address = "192.168";
             s.gateway = true;
         },
         true, std::nullopt},
        {"PartialAddress", [](TcpipSettings& s) { s.address = "192.168.1"; }, false, "STR_ERR_INVALID_IP"},
        {"PartialMask", [](TcpipSettings& s) { s.mask = "255.255"; }, false, "STR_ERR_MASK"},
        {"CompleteButNoMask", [](TcpipSettings& s) { s.mask = "255.0.255.0"; }, true, "STR_ERR_MASK"},
        {"GatewayWithoutAddress", [](TcpipSettings& s) { s.gateway = true; }, false,
         "STR_ERR_INVALID_GATEWAY"},
        {"GatewayOffIgnoresItsText", [](TcpipSettings& s) { s.gatewayAddress = "1.2"; }, true, std::nullopt},
        {"DnsWithoutAddress", [](TcpipSettings& s) { s.dns = true; }, false, "STR_ERR_INVALID_DNS"},
        {"GatewayAndDns",
         [](TcpipSettings& s) {
             s.gateway = s.dns = true;
             s.gatewayAddress = "192.168.1.1";
             s.dnsAddress = "192.168.1.2";
         },
         true, std::nullopt},
    };
    for (const Case& c : cases) {
        TcpipSettings settings = fixedAddress();
        c.change(settings);
        // The second argument is the profile type. Type 1 has no FTP settings and goes directly to
        // the summary, 1400.
        EXPECT_EQ(tcpipSettingsNextPage(settings, 1), c.complete ? std::optional<int>(1400) : std::nullopt)
            << c.name;
        EXPECT_EQ(tcpipSettingsNextPage(settings, 2), c.complete ? std::optional<int>(1300) : std::nullopt)
            << c.name << ": an FTP profile goes on to its FTP settings";
        EXPECT_EQ(tcpipSettingsFailure(settings), c.failure) << c.name;
    }
}

TEST(TcpipSettingsRule, TheProfileKeepsTheAddressesInUseAndTheFlagsSayWhich) {
    struct Case {
        const char* name;
        std::function<void(TcpipSettings&)> change;
        // Automatic sets both obtain bits, 0x03. The gateway is 0x40 and DNS 0x80, so the two
        // together give 0xC0. A fixed address with neither is 0x00.
        int flags;
    };
    const Case cases[] = {
        {"Automatic", [](TcpipSettings& s) { s.automatic = true; }, 0x03},
        {"Fixed", [](TcpipSettings&) {}, 0x00},
        {"Gateway",
         [](TcpipSettings& s) {
             s.gateway = true;
             s.gatewayAddress = "192.168.1.1";
         },
         0x40},
        {"GatewayAndDns",
         [](TcpipSettings& s) {
             s.gateway = s.dns = true;
             s.gatewayAddress = "192.168.1.1";
             s.dnsAddress = "192.168.1.2";
         },
         0xC0},
    };
    for (const Case& c : cases) {
        TcpipSettings settings = fixedAddress();
        c.change(settings);
        ConnectionProfile profile;
        storeTcpipSettings(settings, profile);
        EXPECT_EQ(profile.tcpipFlags(), c.flags) << c.name;
        const TcpipSettings shown = tcpipSettingsOf(&profile, false);
        EXPECT_EQ(shown.automatic, settings.automatic) << c.name;
        // An automatic profile has no addresses in use, so nothing is required of what reads back
        // for them.
        if (settings.automatic) continue;
        EXPECT_EQ(shown.gateway, settings.gateway) << c.name;
        EXPECT_EQ(shown.dns, settings.dns) << c.name;
        EXPECT_EQ(shown.address, "192.168.1.20") << c.name;
        EXPECT_EQ(shown.mask, "255.255.255.0") << c.name;
        // The gateway text is compared only when its flag is set, and the same goes for DNS below;
        // without the flag the text is not in use.
        if (settings.gateway) {
            EXPECT_EQ(shown.gatewayAddress, "192.168.1.1") << c.name;
        }
        if (settings.dns) {
            EXPECT_EQ(shown.dnsAddress, "192.168.1.2") << c.name;
        }
    }
}

TEST(TcpipSettingsRule, ANewProfileOrNoneStartsAutomatic) {
    ConnectionProfile fixed;
    storeTcpipSettings(fixedAddress(), fixed);
    EXPECT_FALSE(tcpipSettingsOf(&fixed, false).automatic);
    // True marks the profile as new. That overrides the fixed address stored just above, so the
    // page starts automatic whatever the profile holds.
    EXPECT_TRUE(tcpipSettingsOf(&fixed, true).automatic);
    // A null profile is allowed and also starts automatic.
    EXPECT_TRUE(tcpipSettingsOf(nullptr, false).automatic);
    // Only one of the two bits of 0x03 is set, so the read must test for either bit and not
    // compare with the full value.
    fixed.setTcpipFlags(0x01);
    EXPECT_TRUE(tcpipSettingsOf(&fixed, false).automatic) << "either obtain flag";
}

TEST(WirelessSettingsRule, EachChoiceEnablesWhatItTakesAndNextNeedsANameAndAKeyInUse) {
    struct Case {
        std::optional<int> encryption;
        // The key index can be chosen for the two WEP types only. With no usable selection the key
        // field stays enabled but the index does not, although the key rule then treats the key as
        // WEP64.
        bool key, keyIndex;
    };
    const Case cases[] = {
        {kNoEncryption, false, false}, {kWep64, true, true}, {kWep128, true, true},
        {kTkip, true, false},          {kAes, true, false},  {std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wirelessKeyInUse(c.encryption), c.key) << c.encryption.value_or(-1);
        EXPECT_EQ(wirelessKeyIndexSelectable(c.encryption), c.keyIndex) << c.encryption.value_or(-1);
    }
    EXPECT_TRUE(wirelessChannelSelectable(1)) << "ad hoc";
    EXPECT_FALSE(wirelessChannelSelectable(0)) << "infrastructure";
    // An index of 0, as in a profile where none was set, is shown as 1; a real index such as 3 is
    // shown unchanged.
    EXPECT_EQ(wirelessKeyIndexShown(0), 1);
    EXPECT_EQ(wirelessKeyIndexShown(3), 3);

    // The last argument says whether a key is in use. An empty key is fine without one and holds
    // the page back with one; an empty network name holds it back even when the key is there.
    EXPECT_EQ(wirelessSettingsNextPage("net", "", false), 1200);
    EXPECT_EQ(wirelessSettingsNextPage("net", "abcde", true), 1200);
    EXPECT_EQ(wirelessSettingsNextPage("net", "", true), std::nullopt);
    EXPECT_EQ(wirelessSettingsNextPage("", "abcde", true), std::nullopt);
}

TEST(ProfileNameRule, NextNeedsANameAndBackLeadsToWhereTheProfileCameFrom) {
    // The name is required first: network type 3 would lead to page 1100, but without a name there
    // is no next page.
    EXPECT_EQ(profileNameNextPage("", 3), std::nullopt);
    EXPECT_EQ(profileNameNextPage("Home", 1), 1200) << "Ethernet alone";
    EXPECT_EQ(profileNameNextPage("Home", 3), 1100) << "with wireless";
    // Only an imported profile goes back to page 150. New and stored profiles both go back to page
    // 700.
    EXPECT_EQ(profileNameBackPage(AdapterController::kEditImported), 150) << "read from a file there";
    EXPECT_EQ(profileNameBackPage(AdapterController::kEditAdd), 700);
    EXPECT_EQ(profileNameBackPage(AdapterController::kEditCurrent), 700);
    EXPECT_STREQ(profileNameExplanationKey(kLm8SettingMode), "PAGE0800_EXPLANATION");
    EXPECT_STREQ(profileNameExplanationKey(kLm9SettingMode), "PAGE0800_EXPLANATION_LM9");
}

TEST(ProfileNameRule, NextWritesTheNameAndTypesAndEthernetAloneDropsTheWirelessSettings) {
    struct Case {
        const char* name;
        int networkType, settingMode;
        // The network name expected after storing. It is empty for network type 1, because the
        // wireless settings must not survive when the profile uses Ethernet alone.
        std::string ssid;
        int currentMode;
    };
    const Case cases[] = {
        {"WirelessOnLm9", 3, kLm9SettingMode, "studio-net", 7},
        {"EthernetOnLm9", 1, kLm9SettingMode, "", 7},
        {"WirelessOnLm8KeepsTheCurrentMode", 3, kLm8SettingMode, "studio-net", 0},
    };
    for (const Case& c : cases) {
        ConnectionProfile profile;
        // The profile starts with a network name and current mode 0, so the checks can tell a
        // value that was dropped or overwritten from one that was left alone.
        profile.setSsid("studio-net");
        profile.setCurrentMode(0);
        // The current mode passed in is 7 and the profile's own is 0. On an LM9 the 7 is written;
        // on an LM8 the 0 must remain, while name, interface and profile type are written on both.
        storeProfileNameSettings(
            {.name = "Home", .networkType = c.networkType, .profileType = 2, .currentMode = 7}, c.settingMode,
            profile);
        EXPECT_EQ(profile.profileName(), "Home") << c.name;
        EXPECT_EQ(profile.interfaceType(), c.networkType) << c.name;
        EXPECT_EQ(profile.profileType(), 2) << c.name;
        EXPECT_EQ(profile.ssid(), c.ssid) << c.name;
        EXPECT_EQ(profile.currentMode(), c.currentMode) << c.name;
    }
}
