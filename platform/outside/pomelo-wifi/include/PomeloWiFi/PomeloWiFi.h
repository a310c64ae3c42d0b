// PomeloWiFi: lists this computer's Wi-Fi interfaces and registers and joins a network.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#pragma GCC visibility push(default)  // the library exports what its headers declare

// Values of WiFiProfile::dot11BssType.
extern const char* const kWiFiDot11BssTypeInfrastructure;
extern const char* const kWiFiDot11BssTypeHostAccessPoint;
// Values of WiFiProfile::securityMode.
extern const char* const kWiFiSecurityModeOpen;
extern const char* const kWiFiSecurityWEP;
extern const char* const kWiFiSecurityWiFiProtectedSetup;
extern const char* const kWiFiSecurityWPAPersonal;
extern const char* const kWiFiSecurityWPA2Personal;

// Posted on orvel::NotificationCenter::defaultCenter() when a join started by
// registProfileAndConnect has ended, from the layer's own thread. The object is the
// PomeloWifiSetting that started it; userInfo holds an int, 0 when the network was
// registered and joined, one of the kWiFiJoin* codes otherwise.
extern const char* const kWiFiDidCoonectAndRegietNotification;
inline constexpr int kWiFiJoinSucceeded = 0;
inline constexpr int kWiFiJoinRefused = 1;   // NetworkManager refused the connection or its activation
inline constexpr int kWiFiJoinFailed = 2;    // the activation began and then failed
inline constexpr int kWiFiJoinTimedOut = 3;  // not active within the join limit (60 s)

struct WiFiInterfaceInfo {
    std::string name;         // the system's interface name ("wlan0")
    std::string definedName;  // the name people see; empty for an interface that is not managed
};

struct WiFiProfile {
    std::string ssid;
    std::string networkKey;  // handed to NetworkManager only
    std::string dot11BssType;
    std::string securityMode;
};

namespace pomelo {
class WiFiBackend;
}

// Lists interfaces and joins networks, through NetworkManager on the system bus.
class PomeloWifiSetting {
public:
    PomeloWifiSetting();
    // Over another backend (the fake library of the tests and the demo); none: no interfaces and
    // every join refused.
    explicit PomeloWifiSetting(std::unique_ptr<pomelo::WiFiBackend> backend);
    ~PomeloWifiSetting();
    PomeloWifiSetting(const PomeloWifiSetting&) = delete;
    PomeloWifiSetting& operator=(const PomeloWifiSetting&) = delete;

    // Every Wi-Fi interface; empty when none is known or the service does not answer.
    std::vector<WiFiInterfaceInfo> getWLANInterfaceList();
    // The definedName of the interface of that system name; empty when there is none.
    std::string getInterfaceName(const std::string& name);
    // True when the registration and join have started; the outcome follows as
    // kWiFiDidCoonectAndRegietNotification. False when they failed at once (no such
    // interface, a network type or security mode that cannot be set up, a key of the wrong form).
    bool registProfileAndConnect(const WiFiInterfaceInfo& interface, const WiFiProfile& profile);

private:
    std::unique_ptr<pomelo::WiFiBackend> backend_;
};

// Helpers for ad hoc networks.
namespace PomeloSupports {
// The model name without white space ("OV" when there is none), a blank and eight hexadecimal
// digits drawn from the adapter's GUID; at most 32 characters.
std::string makeAdhocSSID(std::optional<std::string_view> modelName,
                          const std::array<std::uint8_t, 16>& guid);
// `length` characters of [a-zA-Z0-9] from the system's secure random source; empty when
// `length` exceeds kMaxRandomPasswordLength or the source fails.
inline constexpr std::size_t kMaxRandomPasswordLength = 1024;
std::string makeRandomPasswordWithLength(std::size_t length);
// The dotted address with the components at [location, location + length) each replaced by a
// number from 2 to 254 unlike the old one (C library rand); empty when the range lies outside.
std::string addressByRandomizeWithMaskRange(std::string_view address, std::size_t location,
                                            std::size_t length);
}  // namespace PomeloSupports

// The profile values a page hands to the layer, from the adapter profile's numbers.
namespace PomeloConversions {
// 0 infrastructure, 1 ad hoc; any other value gives the empty text.
std::string dot11BssTypeFromLanMode(std::uint8_t lanMode);
// Authentication 0 open, 1 shared key, 2 WPA PSK, 4 WPA2 PSK; encryption 1 and 2 are WEP.
std::string securityModeFromAuthType(std::uint8_t authenticationType, std::uint8_t encryptionMode);
}  // namespace PomeloConversions

#pragma GCC visibility pop
