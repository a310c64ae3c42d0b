// The demo bundle's entry: the demo's desk over the simulated camera and adapter, and the Wi-Fi
// layer's fake.
#include <exception>
#include <memory>

#include "DemoBundle.h"
#include "SimulatedAdapter/SimulatedDevices.h"
#include "WiFiFake.h"
#include "orvel/text.h"

namespace lumetra {
namespace {

class SimulatedDemoDesk final : public DemoDesk {
public:
    // Everything in the setup is applied before the desk is handed out, so the first caller
    // already meets an adapter with its password, mode and profiles.
    explicit SimulatedDemoDesk(const DemoAdapterSetup& setup) {
        sim::SimulatedAdapter& adapter = *desk_.adapter;
        adapter.setPassword(orvel::text::utf8ToUtf16Lossy(setup.password));
        adapter.setWizardMode(setup.wizardMode);
        adapter.setNeedsAuthentication(setup.operationsNeedingPassword);
        // The same profiles go into each mode from 0 up to profileModes - 1; with 0 modes none are
        // set.
        for (uint32_t mode = 0; mode < setup.profileModes; ++mode) adapter.setProfiles(mode, setup.profiles);
        profileModes_ = setup.profileModes;
    }

    CameraBrowser& browser() override { return *desk_.browser; }

    // Builds a fresh snapshot at each call; later changes of the adapter do not show in a state
    // already returned.
    DemoAdapterState adapterState() const override {
        const sim::SimulatedAdapter& adapter = *desk_.adapter;
        DemoAdapterState state;
        state.password = orvel::text::utf16ToUtf8Lossy(adapter.password());
        state.profileMode = adapter.profileMode();
        state.pairingResult = adapter.pairingResult();
        for (uint32_t mode = 0; mode < profileModes_; ++mode)
            state.profiles.push_back(adapter.profiles(mode));
        return state;
    }

    std::unique_ptr<PomeloWifiSetting> wiFiSetting(const std::filesystem::path& fake) override {
        return wiFiFakeFrom(fake)();
    }

private:
    sim::SimulatedDesk desk_;
    // The number of modes filled by the constructor, kept so that adapterState lists the same
    // modes, in order, with the mode as the index.
    uint32_t profileModes_ = 0;
};

}  // namespace
}  // namespace lumetra

// C linkage keeps the symbol's name unmangled for a lookup by name. The desk is allocated with new
// and its ownership passes to the caller.
extern "C" __attribute__((visibility("default"))) lumetra::DemoDesk* LumetraDemoMakeDesk(
    const lumetra::DemoAdapterSetup* setup) noexcept {
    if (setup == nullptr) return nullptr;
    // An exception leaving a noexcept function would end the process, so a failed construction
    // becomes a null result.
    try {
        return new lumetra::SimulatedDemoDesk(*setup);
    } catch (const std::exception&) {
        return nullptr;
    }
}
