// Cameras that announce "_ptp._tcp" through DNS-SD, found with Avahi. Works
// whenever an Avahi daemon is reachable, and follows it when it comes later
// or goes (its cameras go with it). TXT keys: Ptpsock/PtpipDiscovery.h.
#pragma once

#include "DeviceReporter.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ptpsock {

class DnsSdBrowser {
public:
    explicit DnsSdBrowser(DeviceReporter& reporter);
    ~DnsSdBrowser();
    // False when Avahi's client cannot be set up at all (no system bus).
    bool start();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The camera a resolved service describes; nothing without a valid guid key.
// `txt` holds the TXT strings ("key=value").
std::optional<CameraInfo> cameraFromTxt(const std::string& serviceName, const std::vector<std::string>& txt);

}  // namespace ptpsock
