// Checks a profile against what NetworkManager can set up for an infrastructure network.
#include "JoinPlan.h"

#include <string.h>

#include <algorithm>
#include <cctype>

#include "orvel/text.h"

namespace pomelo {

namespace {

constexpr std::size_t kMaxSsidBytes = 32;

bool allHex(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}
bool allPrintableAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
}

// 64- and 128-bit WEP keys: 5 or 13 characters of text, or 10 or 26 hexadecimal digits.
bool isWepKey(const std::string& key) {
    if (key.size() == 10 || key.size() == 26) return allHex(key);
    return (key.size() == 5 || key.size() == 13) && allPrintableAscii(key);
}
// A passphrase of 8 to 63 printable characters, or the 64 hexadecimal digits of the key itself.
bool isWpaPsk(const std::string& key) {
    if (key.size() == 64) return allHex(key);
    return key.size() >= 8 && key.size() <= 63 && allPrintableAscii(key);
}

}  // namespace

JoinPlan::~JoinPlan() { ::explicit_bzero(key.data(), key.size()); }

std::optional<JoinPlan> planJoin(const WiFiProfile& profile, std::string* error) {
    auto fail = [&](const char* reason) -> std::optional<JoinPlan> {
        if (error) *error = reason;
        return std::nullopt;
    };
    if (profile.dot11BssType != kWiFiDot11BssTypeInfrastructure)
        return fail("only infrastructure networks can be joined");
    if (profile.ssid.empty() || profile.ssid.size() > kMaxSsidBytes)
        return fail("the network name must have 1 to 32 bytes");
    // NetworkManager names the connection after the network, and names are UTF-8 text.
    if (!orvel::text::isValidUtf8(profile.ssid)) return fail("the network name is not UTF-8 text");
    JoinPlan plan;
    plan.ssid = profile.ssid;
    if (profile.securityMode == kWiFiSecurityModeOpen) {
        plan.security = Security::Open;
        return plan;
    }
    if (profile.securityMode == kWiFiSecurityWEP) {
        if (!isWepKey(profile.networkKey))
            return fail("a WEP key has 5 or 13 characters, or 10 or 26 hexadecimal digits");
        plan.security = Security::Wep;
    } else if (profile.securityMode == kWiFiSecurityWPAPersonal ||
               profile.securityMode == kWiFiSecurityWPA2Personal) {
        if (!isWpaPsk(profile.networkKey))
            return fail("a WPA key has 8 to 63 characters, or 64 hexadecimal digits");
        plan.security = Security::WpaPsk;
    } else {
        return fail("this security mode cannot be set up through NetworkManager");
    }
    plan.key = profile.networkKey;
    return plan;
}

}  // namespace pomelo
