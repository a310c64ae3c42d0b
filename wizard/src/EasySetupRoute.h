// The rules of the easy-setup road (pages 2250 to 2400): which of this computer's wireless
// interfaces are offered and under which names, where the road goes once the adapter's current
// profile was read, what the error page says for each reason, and the network it registers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "PomeloWiFi/PomeloWiFi.h"

namespace lumetra {

class ConnectionProfile;

// Why page 2310 follows; it reads the previous page's "forwardReason".
enum ForwardReason : int {
    kProfileUnread = 0,
    kConfigurationUnread = 1,
    kNoWirelessInterface = 2,
    kAdhocProfile = 3,
};

// This computer's wireless interfaces that have a name people see.
std::vector<WiFiInterfaceInfo> namedWirelessInterfaces(PomeloWifiSetting& wifi);

// The interfaces in the order of their system names, each group of alike shown names numbered
// from 1 in that order ("Wi-Fi 1", "Wi-Fi 2").
std::vector<WiFiInterfaceInfo> interfacesToChooseFrom(std::vector<WiFiInterfaceInfo> named);

// After the current profile was read: the interface choice, or the error page with its reason.
// Easy setup joins infrastructure networks only: an ad hoc profile is the reason even when no
// interface is there either.
struct EasySetupStep {
    int page;
    std::optional<int> reason;
};
EasySetupStep stepAfterReadingProfile(int lanMode, bool anyNamedInterface);

const char* setupErrorExplanationKey(int reason);

// The network the profile names, as this computer registers it (page 2400).
WiFiProfile wifiProfileFor(const ConnectionProfile& profile);

}  // namespace lumetra
