#include "DemoMode.h"

#include <stdlib.h>

#include <cstring>
#include <stdexcept>
#include <string_view>

#include "Adapter/AdapterController.h"
#include "Adapter/ConnectionProfile.h"
#include "SimulatedAdapter/SimulatedDevices.h"
#include "orvel/paths.h"

namespace lumetra {

DemoRequest takeDemoArgument(int& argc, char** argv) {
    DemoRequest request;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument != "--demo" && !argument.starts_with("--demo=")) continue;
        const std::string_view name = argument == "--demo" ? "normal" : argument.substr(7);
        if (name == "normal")
            request.scenario = DemoScenario::Normal;
        else if (name == "pairing")
            request.scenario = DemoScenario::Pairing;
        else if (name == "easy-setup")
            request.scenario = DemoScenario::EasySetup;
        else
            request.error = "unknown demo scenario \"" + std::string(name.substr(0, 64)) +
                            "\" (normal, pairing or easy-setup)";
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        argv[--argc] = nullptr;
        break;
    }
    return request;
}

int wizardModeFor(DemoScenario scenario) {
    switch (scenario) {
        case DemoScenario::Pairing:
            return 2;
        case DemoScenario::EasySetup:
            return 1;
        case DemoScenario::Normal:
            break;
    }
    return 0;
}

DemoMode::DemoMode(DemoScenario scenario) {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumetra-demo-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make the demo folder " + pattern);
    folder_ = pattern;
    orvel::paths::setRoot(folder_);

    desk_ = std::make_unique<sim::SimulatedDesk>();
    auto& adapter = *desk_->adapter;
    adapter.setPassword(u"lumetra");
    adapter.setWizardMode(static_cast<uint32_t>(wizardModeFor(scenario)));
    std::vector<std::vector<uint8_t>> profiles;
    for (const char* name : {"Studio", "Office", "Field"}) {
        ConnectionProfile profile;
        profile.setProfileName(name);
        profile.setProfileType(1);
        profiles.push_back(profile.dataset());
    }
    adapter.setProfiles(0, std::move(profiles));

    AdapterController::Environment environment;
    environment.browser = desk_->browser.get();
    AdapterController::setInstanceEnvironment(environment);
}

DemoMode::~DemoMode() = default;

}  // namespace lumetra
