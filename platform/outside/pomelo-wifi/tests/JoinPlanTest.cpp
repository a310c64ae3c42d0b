// What a profile becomes before NetworkManager sees it, and the connection made of it.
#include <gtest/gtest.h>

#include "JoinPlan.h"
#include "NmConnection.h"

namespace {

using pomelo::Security;

// Checks the two steps before a join reaches the service: planning, which accepts or refuses a
// profile, and building a connection from the accepted plan. Tables of profiles feed both, made by
// a helper whose defaults are a valid name and infrastructure mode, so that a case spells out only
// what it is about. The connection is read back through libnm's own getters and its verification.
WiFiProfile profile(std::string security, std::string key, std::string ssid = "Studio",
                    std::string bss = kWiFiDot11BssTypeInfrastructure) {
    return {std::move(ssid), std::move(key), std::move(bss), std::move(security)};
}

TEST(JoinPlan, AcceptsWhatNetworkManagerCanSetUp) {
    struct Case {
        WiFiProfile profile;
        Security security;
    };
    // The keys sit on the edges of what is allowed: 5 and 13 characters or 10 and 26 hexadecimal
    // digits for WEP, 8 and 63 characters or 64 hexadecimal digits for WPA. The last case has a
    // name of 32 bytes, the longest an SSID can be.
    const Case cases[] = {
        {profile(kWiFiSecurityModeOpen, ""), Security::Open},
        {profile(kWiFiSecurityWEP, "abcde"), Security::Wep},
        {profile(kWiFiSecurityWEP, "abcdefghijklm"), Security::Wep},
        {profile(kWiFiSecurityWEP, "0123456789"), Security::Wep},
        {profile(kWiFiSecurityWEP, "0123456789abcdefABCDEF0123"), Security::Wep},
        {profile(kWiFiSecurityWPAPersonal, "eight ch"), Security::WpaPsk},
        {profile(kWiFiSecurityWPA2Personal, std::string(63, 'x')), Security::WpaPsk},
        {profile(kWiFiSecurityWPA2Personal, std::string(64, 'a')), Security::WpaPsk},
        {profile(kWiFiSecurityModeOpen, "", std::string(32, 'n')), Security::Open},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::optional<pomelo::JoinPlan> plan = pomelo::planJoin(c.profile, &error);
        ASSERT_TRUE(plan) << c.profile.securityMode << " " << c.profile.networkKey << ": " << error;
        EXPECT_EQ(plan->security, c.security);
        EXPECT_EQ(plan->ssid, c.profile.ssid);
        // An open network's plan carries an empty key.
        EXPECT_EQ(plan->key, c.security == Security::Open ? "" : c.profile.networkKey);
    }
}

TEST(JoinPlan, RefusesAtOnceWhatCannotBeSetUp) {
    // Most cases miss a rule narrowly: a name of 33 bytes, a WEP key of 4, ten characters ending
    // in g, which is no hexadecimal digit, or a passphrase of 7. The key with a control character
    // is written as two literals because \x01 followed directly by e would be read as one longer
    // escape.
    const WiFiProfile cases[] = {
        profile(kWiFiSecurityModeOpen, "", "Studio", kWiFiDot11BssTypeHostAccessPoint),  // ad hoc
        profile(kWiFiSecurityModeOpen, "", "Studio", ""),
        profile(kWiFiSecurityWiFiProtectedSetup, "12345678"),
        profile("", "12345678"),
        profile("WPA3Personal", "12345678"),
        profile(kWiFiSecurityModeOpen, "", ""),
        profile(kWiFiSecurityModeOpen, "", std::string(33, 'n')),
        profile(kWiFiSecurityModeOpen, "", "\xFF\xFE"),
        profile(kWiFiSecurityWEP, "abcd"),
        profile(kWiFiSecurityWEP, "012345678g"),
        profile(kWiFiSecurityWEP,
                "abc\x01"
                "e"),
        profile(kWiFiSecurityWPAPersonal, "seven c"),
        profile(kWiFiSecurityWPA2Personal, std::string(64, 'g')),
        profile(kWiFiSecurityWPA2Personal, std::string(65, 'a')),
        profile(kWiFiSecurityWPA2Personal, "with\nnewline"),
    };
    for (const WiFiProfile& c : cases) {
        std::string error;
        EXPECT_FALSE(pomelo::planJoin(c, &error)) << c.securityMode << " " << c.networkKey << " " << c.ssid;
        EXPECT_FALSE(error.empty());
        // An empty key is skipped because searching for an empty string succeeds at position 0.
        if (!c.networkKey.empty()) {
            EXPECT_EQ(error.find(c.networkKey), std::string::npos) << "the key in the error";
        }
    }
}

// g_object_get hands out a copy of a string property, which is freed here once it is in the
// result. An unset property reads as an empty string.
std::string text(NMSetting* setting, const char* property) {
    char* value = nullptr;
    g_object_get(setting, property, &value, nullptr);
    std::string result = value ? value : "";
    g_free(value);
    return result;
}

// Every case must be one that planning accepts, since the plan is dereferenced without a check.
// Planning is also called without a place for its error here.
TEST(NmConnection, IsAValidInfrastructureConnectionWithThePlansSecurity) {
    struct Case {
        WiFiProfile profile;
        std::string keyManagement;
    };
    const Case cases[] = {
        {profile(kWiFiSecurityModeOpen, "", "Open net"), ""},
        {profile(kWiFiSecurityWEP, "abcde"), "none"},
        {profile(kWiFiSecurityWEP, "0123456789abcdef0123456789"), "none"},
        {profile(kWiFiSecurityWPA2Personal, "correct horse"), "wpa-psk"},
    };
    for (const Case& c : cases) {
        const pomelo::JoinPlan plan = *pomelo::planJoin(c.profile, nullptr);
        NMConnection* connection = pomelo::makeConnection(plan);
        GError* error = nullptr;
        // libnm's own check covers each setting and how they fit together. The error is set only
        // on failure, hence the test before its message is read.
        EXPECT_TRUE(nm_connection_verify(connection, &error)) << (error ? error->message : "");
        g_clear_error(&error);

        EXPECT_EQ(nm_connection_get_id(connection), c.profile.ssid);
        NMSettingWireless* wireless = nm_connection_get_setting_wireless(connection);
        GBytes* ssid = nm_setting_wireless_get_ssid(wireless);
        // The bytes carry no terminator, so the string is built from pointer and size.
        EXPECT_EQ(
            std::string(static_cast<const char*>(g_bytes_get_data(ssid, nullptr)), g_bytes_get_size(ssid)),
            c.profile.ssid);
        EXPECT_STREQ(nm_setting_wireless_get_mode(wireless), NM_SETTING_WIRELESS_MODE_INFRA);
        EXPECT_STREQ(nm_setting_ip_config_get_method(nm_connection_get_setting_ip4_config(connection)),
                     NM_SETTING_IP4_CONFIG_METHOD_AUTO);
        EXPECT_STREQ(nm_setting_ip_config_get_method(nm_connection_get_setting_ip6_config(connection)),
                     NM_SETTING_IP6_CONFIG_METHOD_AUTO);

        NMSettingWirelessSecurity* security = nm_connection_get_setting_wireless_security(connection);
        // Key management "none" still means WEP, so an open network is told apart by having no
        // security setting at all.
        if (c.keyManagement.empty()) {
            EXPECT_EQ(security, nullptr);
        } else {
            ASSERT_NE(security, nullptr);
            EXPECT_EQ(text(NM_SETTING(security), NM_SETTING_WIRELESS_SECURITY_KEY_MGMT), c.keyManagement);
            if (plan.security == Security::Wep) {
                EXPECT_STREQ(nm_setting_wireless_security_get_wep_key(security, 0),
                             c.profile.networkKey.c_str());
                EXPECT_EQ(nm_setting_wireless_security_get_wep_key_type(security), NM_WEP_KEY_TYPE_KEY);
            } else {
                EXPECT_STREQ(nm_setting_wireless_security_get_psk(security), c.profile.networkKey.c_str());
            }
        }
        // Gives back the reference from makeConnection. The settings, SSID and strings read above
        // are borrowed from the connection, so they need no release of their own and must not be
        // used after this.
        g_object_unref(connection);
    }
}

}  // namespace
