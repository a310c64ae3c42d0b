// What stands behind PomeloWifiSetting: NetworkManager, or the fake of tests and the demo.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "JoinPlan.h"
#include "PomeloWiFi/PomeloWiFi.h"

namespace pomelo {

class WiFiBackend {
public:
    // Called once per started join with its kWiFiJoin* code, on the backend's own thread.
    using JoinDone = std::function<void(int code)>;

    virtual ~WiFiBackend() = default;
    virtual std::vector<WiFiInterfaceInfo> interfaces() = 0;
    // False when the join could not start; `done` is then never called.
    virtual bool startJoin(const std::string& interfaceName, const JoinPlan& plan, JoinDone done) = 0;
};

}  // namespace pomelo
