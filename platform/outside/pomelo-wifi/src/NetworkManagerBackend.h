// The backend over NetworkManager (libnm), run on a thread of its own with its own GLib context.
#pragma once

#include <chrono>
#include <memory>

#include "WiFiBackend.h"

namespace pomelo {

struct NetworkManagerLimits {
    std::chrono::milliseconds call{10'000};  // a synchronous call waits this long for the thread
    std::chrono::milliseconds join{60'000};  // a join not active by then has failed
};

class NetworkManagerBackend final : public WiFiBackend {
public:
    using Limits = NetworkManagerLimits;

    // Null when NetworkManager cannot be reached within the call limit (logged).
    static std::unique_ptr<NetworkManagerBackend> start(Limits limits = Limits{});
    ~NetworkManagerBackend() override;

    std::vector<WiFiInterfaceInfo> interfaces() override;
    bool startJoin(const std::string& interfaceName, const JoinPlan& plan, JoinDone done) override;

    struct Impl;

private:
    explicit NetworkManagerBackend(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace pomelo
