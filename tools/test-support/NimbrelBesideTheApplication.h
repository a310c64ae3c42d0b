// The real enumeration daemon Nimbrel beside the application, as installed: its configuration, the
// transport and the daemon's client framework in the application's folder, its state below a test
// root of its own; asked what it lists through its client calls, as any client asks.
#pragma once

#include <signal.h>
#include "TestPlaces.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Nimbrel/NimbrelClient.h"
#include "Nimbrel/NimbrelConfig.h"
#include "NimbrelConfigFile.h"
#include "TempFolder.h"
#include "WaitFor.h"
#include "orvel/processes.h"

namespace orvel::test {

class NimbrelBesideTheApplication {
public:
    static constexpr const char* kStackGuid = "nimbrel-beside-test";

    explicit NimbrelBesideTheApplication(const std::filesystem::path& applicationFolder)
        : folder_(applicationFolder) {
        namespace fs = std::filesystem;
        const fs::path stage = orvel::test::stageFolder();
        for (const char* framework : {"Ptpsock.framework", "OvNimbrelLM7.framework"}) {
            fs::remove_all(folder_ / framework);
            fs::copy(stage / "lib/orvel" / framework, folder_ / framework, fs::copy_options::recursive);
        }
        fs::copy_file(stage / "lib/orvel/Nimbrel", folder_ / "Nimbrel", fs::copy_options::overwrite_existing);
        fs::create_directories(state_.path() / "root");
        writeNimbrelConfig(folder_, pairedListFile(), kStackGuid, state_.path() / "root");
    }
    ~NimbrelBesideTheApplication() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            orvel::waitForExit(pid_);
        }
    }
    NimbrelBesideTheApplication(const NimbrelBesideTheApplication&) = delete;
    NimbrelBesideTheApplication& operator=(const NimbrelBesideTheApplication&) = delete;

    // Starts the daemon and waits until it serves (its pid file is written then).
    bool start() {
        orvel::SpawnRequest request;
        request.program = folder_ / "Nimbrel";
        // The copy beside the application finds the suite's libraries where the build staged them.
        request.environment = orvel::ownEnvironmentWith(
            {"LD_LIBRARY_PATH=" + (std::filesystem::path(orvel::test::stageFolder()) / "lib").string()});
        // A test that aborts leaves no daemon holding its output open.
        request.endsWithStarter = true;
        pid_ = orvel::spawnProcess(request);
        const std::filesystem::path pidFile =
            state_.path() / "root/run/orvel" / (std::string("Nimbrel-") + kStackGuid + ".pid");
        return waitFor([&] { return std::filesystem::exists(pidFile); });
    }

    // The daemon's list, asked through its client calls.
    std::vector<NimbrelDeviceInfo> listedDevices() const {
        std::vector<NimbrelDeviceInfo> devices;
        if (LoadDriverConfig(folder_.c_str())) {
            NimbrelDeviceInfo* array = nullptr;
            const int count = NimbrelListDevices2(&array);
            devices.assign(array, array + std::max(count, 0));
            NimbrelFree(array);
        }
        return devices;
    }
    std::vector<std::wstring> listedDeviceIds() const {
        std::vector<std::wstring> ids;
        for (const auto& device : listedDevices()) ids.emplace_back(device.deviceId);
        return ids;
    }

    // The daemon's paired-device list, as it keeps it on disk.
    std::filesystem::path pairedListFile() const { return state_.path() / "paired.txt"; }

private:
    std::filesystem::path folder_;
    orvel::test::TempFolder state_{"nimbrel-beside"};
    pid_t pid_ = -1;
};

}  // namespace orvel::test
