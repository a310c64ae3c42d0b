// Alerion's application delegate: shows the operation's alert when launching has finished and
// leaves the process with the answer (0 the default button, 1 the other).
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "ALNAlert.h"
#include "ALNApplication.h"
#include "orvel/ui/application.h"
#include "orvel/ui/interface_file.h"

namespace insttools {

class ALNAppController : public orvel::ui::Object,
                         public orvel::ui::ApplicationDelegate,
                         public orvel::ui::InterfaceOwner {
public:
    // Leaves the process at once with the status (the program's; a test records it).
    using Exit = std::function<void(int status)>;

    ALNAppController(ALNApplication& application, Exit exit);
    std::string className() const override { return "ALNAppController"; }

    // Loads the panel from Alerion.interface among the bundle's resources; false (logged) when
    // it cannot, and the alert is then never shown.
    bool loadAlert(const orvel::Bundle& bundle);
    // No display to show the panel on: an alert to show ends the process with 1, as nobody could
    // choose the default.
    void setCanShowAlert(bool can) { canShowAlert_ = can; }

    std::map<std::string, Outlet> outlets() override;
    std::map<std::string, orvel::ui::Action> actions() override;

    void applicationWillFinishLaunching(orvel::ui::Application&) override;
    void applicationDidFinishLaunching(orvel::ui::Application& app) override;
    // Refused while the alert waits for an answer.
    bool applicationShouldTerminate(orvel::ui::Application&) override { return terminateReply_ == 1; }
    // The action of both buttons.
    void closeAlert(orvel::ui::Object& sender);

    int exitStatus() const { return exitStatus_; }
    ALNAlert* alert() { return alert_ ? &*alert_ : nullptr; }

private:
    ALNApplication& application_;
    Exit exit_;
    ALNAlertOutlets outlets_;
    std::optional<ALNAlert> alert_;
    bool canShowAlert_ = true;
    int terminateReply_ = 1;
    int exitStatus_ = 0;
};

}  // namespace insttools
