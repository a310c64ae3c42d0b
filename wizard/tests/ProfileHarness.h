// The application on the profile road: the simulated adapter holds the profiles the case needs,
// the session has read them as the profile loading page leaves them, and the wizard shows page 700.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Adapter/ConnectionProfile.h"
#include "Adapter/VendorCommands.h"
#include "ApplicationHarness.h"
#include "LMSignalPayload.h"
#include "ProfileSelection.h"
#include "orvel/notification_center.h"

namespace lumetra::test {

// A stored profile for the simulated adapter.
inline ConnectionProfile profileNamed(const std::string& name, int type = 1, int interface = 1) {
    ConnectionProfile profile;
    profile.setProfileName(name);
    profile.setProfileType(type);
    profile.setInterfaceType(interface);
    profile.setCurrentMode(2);
    profile.setTcpipFlags(3);
    return profile;
}

class ProfileHarness : public ApplicationHarness {
public:
    // Pages before and after the profile road that this suite does not show.
    static constexpr int kStandIns[] = {400, 150};

    ProfileHarness() {
        for (const int id : kStandIns)
            if (!LMMainWindowController::isRegistered(id)) registerRecordingPage(id);
    }

    AdapterController& controller() { return AdapterController::instance(); }
    sim::SimulatedAdapter& adapter() { return *session.desk.adapter; }
    LMMainWindowController& window() { return *delegate->windowController(); }

    // Runs `action` and turns the loop until the controller posts `name`.
    SignalPayload await(const char* name, const std::function<void()>& action) {
        std::optional<SignalPayload> got;
        auto& center = orvel::NotificationCenter::defaultCenter();
        const auto id = center.addObserver(
            name, nullptr, [&](const orvel::Notification& note) { got = signalPayload(note); });
        action();
        const bool arrived = driver->waitUntil([&] { return got.has_value(); }, std::chrono::seconds(20));
        center.removeObserver(id);
        EXPECT_TRUE(arrived) << name;
        return got.value_or(SignalPayload{});
    }

    // The adapter holds `stored` (those at `protectedIndexes` it refuses to deliver); the session
    // reads them in `settingMode` as the loading page does, and the wizard goes to page 700.
    void openProfiles(int settingMode, const std::vector<ConnectionProfile>& stored,
                      const std::set<int>& protectedIndexes = {}, std::uint32_t maxProfiles = 5) {
        const int profileMode = profileModeForSettingMode(settingMode);
        std::vector<std::vector<std::uint8_t>> datasets;
        for (ConnectionProfile profile : stored) datasets.push_back(profile.dataset());
        // On the normal road the adapter keeps its own profile mode (the controller may set it
        // only on the pairing and easy-setup roads).
        adapter().setProfiles(adapter().profileMode(), datasets);
        Guid guid{};
        for (std::size_t i = 0; i < guid.size(); ++i) guid[i] = static_cast<std::uint8_t>(0xA0 + i);
        adapter().setResponder(1, maxProfiles, 0, guid, "LM8 adapter");
        launch();
        ASSERT_TRUE(waitForPage(100));
        controller().setSettingMode(settingMode);
        ASSERT_EQ(await(signals::kAuthenticate, [&] { controller().authenticate(""); }).ok, true);
        await(signals::kSetProfileMode, [&] { controller().setProfileMode(profileMode); });
        ASSERT_EQ(await(signals::kReadResponderCfg, [&] { controller().readResponderCfg(); }).ok, true);
        for (int i = 0; i < static_cast<int>(stored.size()); ++i) {
            if (protectedIndexes.contains(i))
                adapter().inject(kOpGetProfile, sim::Fault::respond(sim::kAccessDenied));
            await(signals::kReadProfile, [&] { controller().readProfile(i); });
        }
        adapter().clearLog();
        window().forward(700);
        ASSERT_EQ(currentPage(), 700);
    }

    // Selects a row of page 700 and goes on with Next.
    void editRow(int row) {
        driver->selectRow(1001, row);
        driver->click("Next");
    }

    // The operations the adapter received since the profiles were read.
    std::vector<std::uint16_t> adapterOperations() {
        std::vector<std::uint16_t> ops;
        for (const auto& transaction : adapter().log()) ops.push_back(transaction.opCode);
        return ops;
    }
};

}  // namespace lumetra::test
