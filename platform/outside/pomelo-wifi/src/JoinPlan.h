// What a join asks of NetworkManager, checked before anything is sent.
#pragma once

#include <optional>
#include <string>

#include "PomeloWiFi/PomeloWiFi.h"

namespace pomelo {

enum class Security { Open, Wep, WpaPsk };

// The key is wiped when the plan goes: it must not linger in freed memory.
struct JoinPlan {
    std::string ssid;
    Security security = Security::Open;
    std::string key;  // WEP key 0 or the WPA pre-shared key; empty for an open network
    JoinPlan() = default;
    JoinPlan(const JoinPlan&) = default;
    JoinPlan& operator=(const JoinPlan&) = default;
    ~JoinPlan();
};

// The plan for an infrastructure network of the profile, or nothing with the reason in
// `error` (which never holds the key).
std::optional<JoinPlan> planJoin(const WiFiProfile& profile, std::string* error);

// NetworkManager's key-mgmt value; in the header, so that the fake library, which sees only the
// layer's exported symbols, records the same text.
inline const char* keyManagementOf(Security security) {
    switch (security) {
        case Security::Wep:
            return "none";
        case Security::WpaPsk:
            return "wpa-psk";
        case Security::Open:
            break;
    }
    return "";
}

}  // namespace pomelo
