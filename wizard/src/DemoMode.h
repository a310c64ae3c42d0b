// Demo mode (`--demo[=normal|pairing|easy-setup]`): the wizard runs against the simulated adapter,
// with every file it writes kept under a demo folder of its own.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace lumetra::sim {
struct SimulatedDesk;
}

namespace lumetra {

enum class DemoScenario { Normal, Pairing, EasySetup };

struct DemoRequest {
    std::optional<DemoScenario> scenario;  // none: no demo
    std::string error;                     // a --demo argument that names no scenario
};

// Finds and removes the --demo argument; other arguments stay for the toolkit.
DemoRequest takeDemoArgument(int& argc, char** argv);
// The adapter's wizard mode that leads to the scenario's road.
int wizardModeFor(DemoScenario scenario);

class DemoMode {
public:
    // Makes the demo folder, moves the paths root there and puts the simulated adapter behind the
    // session (a password, three profiles, the scenario's wizard mode), with adapter passwords
    // kept in memory and, for easy setup, the Wi-Fi layer's fake. Throws std::runtime_error when
    // the folder cannot be made.
    explicit DemoMode(DemoScenario scenario);
    ~DemoMode();
    const std::filesystem::path& folder() const { return folder_; }

private:
    void useWiFiFake();

    std::filesystem::path folder_;
    std::unique_ptr<sim::SimulatedDesk> desk_;
};

}  // namespace lumetra
