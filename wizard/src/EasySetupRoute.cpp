/*
 * Holds the decisions of the easy-setup pages as functions without state of their own. Interfaces
 * without a shown name are dropped first, the rest are sorted and numbered for the choice, and
 * whether any were left helps decide the page after the profile was read. At the end the camera's
 * profile is translated into the form the computer registers.
 */
#include "EasySetupRoute.h"

#include <algorithm>
#include <cstdint>

#include "Adapter/ConnectionProfile.h"
#include "PageIdentifiers.h"
#include "ProfileCodes.h"

namespace lumetra {

std::vector<WiFiInterfaceInfo> namedWirelessInterfaces(PomeloWifiSetting& wifi) {
    std::vector<WiFiInterfaceInfo> interfaces = wifi.getWLANInterfaceList();
    std::erase_if(interfaces, [](const WiFiInterfaceInfo& info) { return info.definedName.empty(); });
    return interfaces;
}

std::vector<WiFiInterfaceInfo> interfacesToChooseFrom(std::vector<WiFiInterfaceInfo> named) {
    std::ranges::stable_sort(named, {}, &WiFiInterfaceInfo::name);
    for (const auto& record : named) {
        // A copy, because the inner loop renames this record too. Two interfaces "Wi-Fi" become
        // "Wi-Fi 1" and "Wi-Fi 2" in one pass; the second is then met as "Wi-Fi 2", found once and
        // skipped.
        const std::string shown = record.definedName;
        const auto alike = std::ranges::count(named, shown, &WiFiInterfaceInfo::definedName);
        if (alike < 2) continue;
        int position = 0;
        for (auto& other : named)
            if (other.definedName == shown) other.definedName = shown + " " + std::to_string(++position);
    }
    return named;
}

EasySetupStep stepAfterReadingProfile(int lanMode, bool anyNamedInterface) {
    if (lanMode == kAdHocLanMode) return {pages::kEasySetupError, kAdhocProfile};
    if (!anyNamedInterface) return {pages::kEasySetupError, kNoWirelessInterface};
    return {pages::kEasySetupSelectAdapter, std::nullopt};
}

const char* setupErrorExplanationKey(int reason) {
    return reason == kAdhocProfile ? "STR_ADHOC_NOT_SUPPORTED" : "PAGE2310_EXPLANATION";
}

WiFiProfile wifiProfileFor(const ConnectionProfile& profile) {
    WiFiProfile wifi;
    wifi.ssid = profile.ssid();
    wifi.networkKey = profile.encriptionKey();
    wifi.dot11BssType =
        PomeloConversions::dot11BssTypeFromLanMode(static_cast<std::uint8_t>(profile.lanMode()));
    wifi.securityMode =
        PomeloConversions::securityModeFromAuthType(static_cast<std::uint8_t>(profile.authenticationType()),
                                                    static_cast<std::uint8_t>(profile.encriptionMode()));
    return wifi;
}

}  // namespace lumetra
