// The layer's entry: checks each request, then hands it to NetworkManager (or to the backend a
// test or demo gives).
#include "NetworkManagerBackend.h"
#include "PomeloWiFi/PomeloWiFi.h"
#include "orvel/log.h"
#include "orvel/notification_center.h"

// Checks requests and passes them to the one backend it owns, which may be null: listing then
// gives nothing and joins are refused. A join is planned from its profile first, then needs a
// backend and an interface name. Its outcome arrives later as a notification with this object as
// sender.
PomeloWifiSetting::PomeloWifiSetting() : backend_(pomelo::NetworkManagerBackend::start()) {}

PomeloWifiSetting::PomeloWifiSetting(std::unique_ptr<pomelo::WiFiBackend> backend)
    : backend_(std::move(backend)) {}

PomeloWifiSetting::~PomeloWifiSetting() = default;

std::vector<WiFiInterfaceInfo> PomeloWifiSetting::getWLANInterfaceList() {
    return backend_ ? backend_->interfaces() : std::vector<WiFiInterfaceInfo>{};
}

// An unknown interface and one without a defined name both give an empty string.
std::string PomeloWifiSetting::getInterfaceName(const std::string& name) {
    for (const WiFiInterfaceInfo& interface : getWLANInterfaceList())
        if (interface.name == name) return interface.definedName;
    return {};
}

bool PomeloWifiSetting::registProfileAndConnect(const WiFiInterfaceInfo& interface,
                                                const WiFiProfile& profile) {
    std::string error;
    const std::optional<pomelo::JoinPlan> plan = pomelo::planJoin(profile, &error);
    if (!plan) {
        orvel::logLine(orvel::LogLevel::Warning, "PomeloWiFi: join refused: " + error);
        return false;
    }
    if (!backend_ || interface.name.empty()) return false;
    // The callback holds this, so the backend must not call it once this object is gone.
    return backend_->startJoin(interface.name, *plan, [this](int code) {
        orvel::NotificationCenter::defaultCenter().post(kWiFiDidCoonectAndRegietNotification, this, code);
    });
}
