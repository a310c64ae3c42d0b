// What the demo bundle (Resources/Demo/LumetraDemo.bundle) hands demo mode: the simulated camera
// and adapter and the Wi-Fi layer's fake. They live in a bundle of their own so that the program
// carries no simulator and the package, which leaves the bundle out, no demo.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "PomeloWiFi/PomeloWiFi.h"

namespace lumetra {

class CameraBrowser;

// What the simulated adapter holds when the demo starts.
struct DemoAdapterSetup {
    std::string password;  // UTF-8
    uint32_t wizardMode = 0;
    // Operations refused until the adapter is signed in to.
    std::set<uint16_t> operationsNeedingPassword;
    // The profile datasets each profile mode (0 to profileModes - 1) holds.
    std::vector<std::vector<uint8_t>> profiles;
    uint32_t profileModes = 0;
};

// What the simulated adapter holds now.
struct DemoAdapterState {
    std::string password;  // UTF-8
    uint32_t profileMode = 0;
    std::optional<uint32_t> pairingResult;
    std::vector<std::vector<std::vector<uint8_t>>> profiles;  // per profile mode, in index order
};

// The simulated desk: one supported camera with the adapter, reported on the main run loop.
class DemoDesk {
public:
    virtual ~DemoDesk() = default;
    // The browser the session searches; it lives as long as the desk.
    virtual CameraBrowser& browser() = 0;
    virtual DemoAdapterState adapterState() const = 0;
    // A Wi-Fi setting over the fake the file describes, read again for each setting.
    virtual std::unique_ptr<PomeloWifiSetting> wiFiSetting(const std::filesystem::path& fake) = 0;
};

// The bundle's one entry: a desk set up as asked, or null when it cannot be made.
inline constexpr const char* kDemoDeskEntry = "LumetraDemoMakeDesk";
using DemoDeskMaker = DemoDesk* (*)(const DemoAdapterSetup* setup) noexcept;

}  // namespace lumetra
