// Tepsy's application delegate: asks the question (-confirm) or registers the answer (-write),
// and the owner of the panel's interface file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "OvTRLaunch/OvTRLaunch.h"
#include "TPYAlert.h"
#include "TPYApplication.h"
#include "orvel/file_items.h"
#include "orvel/ui/application.h"
#include "orvel/ui/interface_file.h"
#include "orvel/ui/object.h"

namespace tepsy {

// The hot-plug preference library's entry (SetLaunchTransfer, or a test's in its place).
using LaunchTransfer = std::function<std::int32_t(std::uint32_t flags, TRLaunchParam* param)>;

inline constexpr const char* kTransferIsAvailableKey = "TPYTransferIsAvailable";
inline constexpr const char* kEnableAutoLaunchKey = "TPYEnableAutoLaunch";

class TPYAppController : public orvel::ui::Object,
                         public orvel::ui::ApplicationDelegate,
                         public orvel::ui::InterfaceOwner {
public:
    TPYAppController(TPYApplication& application, LaunchTransfer transfer);
    std::string className() const override { return "TPYAppController"; }

    // Asks the library once whether the system supports the setting, then answers what it said.
    bool transferIsAvailable();
    void setEnableAutoLaunch(bool on) { enableAutoLaunch_ = on; }
    // Both keys from the installer preferences file (nothing for a missing one).
    void readFromPreferences();
    // Both keys into it, one write each.
    void writeToPreferences();
    // The alias of TargetApplicationPath (relative to the .app); nothing when it names no item.
    std::optional<orvel::AliasRecord> createTargetApplicationAlias() const;
    // Both buttons' action: the default one takes the offer when the system allows it.
    void closeAlert(orvel::ui::Object& sender);

    // Hands the panel its controls once the interface file is loaded.
    void interfaceDidLoad();
    const std::shared_ptr<TPYAlert>& alert() const { return alert_; }

    void applicationWillFinishLaunching(orvel::ui::Application& app) override;
    void applicationDidFinishLaunching(orvel::ui::Application& app) override;
    bool applicationShouldTerminate(orvel::ui::Application&) override { return terminateReply_; }
    void applicationWillTerminate(orvel::ui::Application& app) override;

    std::map<std::string, Outlet> outlets() override;
    std::map<std::string, orvel::ui::Action> actions() override;

private:
    void confirm(orvel::ui::Application& app);
    void write();
    // One library call with a fresh record holding the alias; the result.
    std::int32_t callWithAlias(std::uint32_t flags, const orvel::AliasRecord& alias);

    TPYApplication& application_;
    LaunchTransfer transfer_;
    orvel::ui::Application* app_ = nullptr;
    std::shared_ptr<TPYAlert> alert_;
    TPYAlert::Outlets alertOutlets_;
    std::optional<bool> transferIsAvailable_;
    std::optional<bool> enableAutoLaunch_;
    // Kept from quitting while the question waits, so an installer cannot end Tepsy in the middle.
    bool terminateReply_ = true;
};

}  // namespace tepsy
