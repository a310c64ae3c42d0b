/*
 * Takes an installer operation from launch to an exit status. loadAlert lets the interface loader
 * fill the outlets and builds the alert from them; it must run before launching finishes, when the
 * operation is looked up and either shown, refused or passed over. A button's click returns
 * through closeAlert, which hands the status to the exit function. In between, terminateReply_
 * keeps the application from quitting.
 */
#include "ALNAppController.h"

#include "InstallerTools/Terminal.h"
#include "orvel/log.h"

namespace insttools {

namespace {

// The operation's text key, when it is given as a string.
std::optional<std::string_view> textKey(const orvel::Value::Dictionary& operation, const char* name) {
    const auto found = operation.find(name);
    // The returned view does not own its characters; use it while the operation's dictionary
    // lives.
    if (found == operation.end() || !found->second.asString()) return std::nullopt;
    return *found->second.asString();
}

}  // namespace

ALNAppController::ALNAppController(ALNApplication& application, Exit exit)
    : application_(application), exit_(std::move(exit)) {}

std::map<std::string, orvel::ui::InterfaceOwner::Outlet> ALNAppController::outlets() {
    using orvel::ui::outletInto;
    return {{"alert", outletInto(outlets_.panel)},
            {"titleTextField", outletInto(outlets_.titleTextField)},
            {"messageTextField", outletInto(outlets_.messageTextField)},
            {"defaultButton", outletInto(outlets_.defaultButton)},
            {"alternateButton", outletInto(outlets_.alternateButton)}};
}

std::map<std::string, orvel::ui::Action> ALNAppController::actions() {
    return {{"closeAlert:", [this](orvel::ui::Object& sender) { closeAlert(sender); }}};
}

bool ALNAppController::loadAlert(const orvel::Bundle& bundle) {
    const auto loaded = orvel::ui::loadInterfaceNamed(bundle, "Alerion", this);
    if (!loaded) {
        orvel::logFormatted(orvel::LogLevel::Error, "<!> cannot load the alert panel: %s",
                            loaded.error.c_str());
        return false;
    }
    // Copies the shared pointers, so the loader must have filled outlets_ by now.
    alert_.emplace(outlets_);
    return true;
}

void ALNAppController::applicationWillFinishLaunching(orvel::ui::Application&) {
    terminateReply_ = 1;
    exitStatus_ = 0;
}

void ALNAppController::applicationDidFinishLaunching(orvel::ui::Application& app) {
    const orvel::Value::Dictionary* operation = application_.operationPreferences();
    const orvel::Value* type = nullptr;
    if (operation) {
        if (const auto found = operation->find("-Type"); found != operation->end()) type = &found->second;
    }
    if (!type || !type->asString() || *type->asString() != "Alert") {
        const std::string shown = !type              ? "(null)"
                                  : type->asString() ? *type->asString()
                                                     : type->description();
        orvel::logFormatted(orvel::LogLevel::Warning, "<!> no such operation type [%.1024s].", shown.c_str());
        // terminateReply_ is still 1, so this is not refused, and the exit status stays 0.
        app.terminate();
        return;
    }
    // Checked after the type, so an operation that is no alert ends with 0 even without a display.
    if (!alert_ || !canShowAlert_) {
        insttools::tellAndLog(orvel::LogLevel::Error,
                              "<!> the alert cannot be shown (no display, or no panel): no answer is given.");
        exit_(1);
        return;
    }
    alert_->openAlert(application_.localizedString(textKey(*operation, "AlertTitle")),
                      application_.localizedString(textKey(*operation, "AlertMessage")),
                      application_.localizedString(textKey(*operation, "AlertButtonDefault")),
                      application_.localizedString(textKey(*operation, "AlertButtonAlternate")));
    // Quitting is refused from here until closeAlert sets the reply back to 1.
    terminateReply_ = 0;
}

void ALNAppController::closeAlert(orvel::ui::Object& sender) {
    // Senders are told apart by address; one that is not the default button counts as 1.
    exitStatus_ = alert_ && &sender == &alert_->defaultButton() ? 0 : 1;
    terminateReply_ = 1;
    if (alert_) alert_->closeAlert();
    exit_(exitStatus_);
}

}  // namespace insttools
