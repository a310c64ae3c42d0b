// The layer's text constants and the conversions from an adapter profile's numbers.
#include "PomeloWiFi/PomeloWiFi.h"

// Holds the texts that profiles and notifications are compared by, and maps an adapter profile's
// numbers to them. A number without a mapping gives the empty text, which planJoin then refuses
// like any other text it does not support.
const char* const kWiFiDot11BssTypeInfrastructure = "Infrastructure";
const char* const kWiFiDot11BssTypeHostAccessPoint = "HostAccessPoint";
const char* const kWiFiSecurityModeOpen = "Open";
const char* const kWiFiSecurityWEP = "WEP";
const char* const kWiFiSecurityWiFiProtectedSetup = "WiFiProtectedSetup";
const char* const kWiFiSecurityWPAPersonal = "WPAPersonal";
const char* const kWiFiSecurityWPA2Personal = "WPA2Personal";
const char* const kWiFiDidCoonectAndRegietNotification = "kWiFiDidCoonectAndRegietNotification";

namespace PomeloConversions {

std::string dot11BssTypeFromLanMode(std::uint8_t lanMode) {
    switch (lanMode) {
        case 0:
            return kWiFiDot11BssTypeInfrastructure;
        case 1:
            return kWiFiDot11BssTypeHostAccessPoint;
        default:
            return {};
    }
}

// Encryption matters only for authentication 0 and 1: 0 with encryption 2 gives WEP, 0 with
// encryption 3 gives Open. Authentication 2 and 4 ignore it, and 3 falls to the empty text.
std::string securityModeFromAuthType(std::uint8_t authenticationType, std::uint8_t encryptionMode) {
    const bool wep = encryptionMode == 1 || encryptionMode == 2;
    switch (authenticationType) {
        case 0:
            return wep ? kWiFiSecurityWEP : kWiFiSecurityModeOpen;
        case 1:
            return wep ? kWiFiSecurityWEP : kWiFiSecurityWiFiProtectedSetup;
        case 2:
            return kWiFiSecurityWPAPersonal;
        case 4:
            return kWiFiSecurityWPA2Personal;
        default:
            return {};
    }
}

}  // namespace PomeloConversions
