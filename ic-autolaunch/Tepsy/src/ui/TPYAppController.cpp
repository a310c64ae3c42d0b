// The -confirm and -write runs.
#include "TPYAppController.h"

#include "orvel/log.h"

namespace tepsy {

namespace {

// Keeps "not stated" apart from false: a missing dictionary or key gives nothing, and the callers
// decide what that means.
std::optional<bool> booleanOf(const orvel::Value::Dictionary* dictionary, const char* key) {
    if (!dictionary) return std::nullopt;
    const auto found = dictionary->find(key);
    if (found == dictionary->end()) return std::nullopt;
    return found->second.toBool();
}

// An object of another type becomes a null pointer rather than an error.
template <typename T>
std::shared_ptr<T> as(const std::shared_ptr<orvel::ui::Object>& object) {
    return std::dynamic_pointer_cast<T>(object);
}

}  // namespace

TPYAppController::TPYAppController(TPYApplication& application, LaunchTransfer transfer)
    : application_(application), transfer_(std::move(transfer)) {}

// Asks the transfer function once and keeps the answer. readFromPreferences fills the same member,
// so a stored value also counts as the answer until applicationWillTerminate clears it.
bool TPYAppController::transferIsAvailable() {
    if (!transferIsAvailable_) {
        TRLaunchParam param = TRInitializedLaunchParam();
        transfer_(IsAvailable, &param);
        orvel::logFormatted(orvel::LogLevel::Info,
                            "SetLaunchTransfer(IsAvailable) result: strLaunchParam.bIsAvailable=%i",
                            int(param.bIsAvailable));
        // The answer comes back in the parameter block; the call's return value is not looked at.
        transferIsAvailable_ = bool{param.bIsAvailable};
    }
    return *transferIsAvailable_;
}

void TPYAppController::readFromPreferences() {
    const auto* preferences = application_.installerPreferences();
    transferIsAvailable_ = booleanOf(preferences, kTransferIsAvailableKey);
    enableAutoLaunch_ = booleanOf(preferences, kEnableAutoLaunchKey);
}

// A flag that was not determined is passed on as a missing value, which the application logs
// instead of writing, so the file keeps what it had for that key.
void TPYAppController::writeToPreferences() {
    const auto valueOf = [](const std::optional<bool>& flag) {
        return flag ? std::optional(orvel::Value(*flag)) : std::nullopt;
    };
    application_.setInstallerPreferencesValue(valueOf(transferIsAvailable_), kTransferIsAvailableKey);
    application_.setInstallerPreferencesValue(valueOf(enableAutoLaunch_), kEnableAutoLaunchKey);
}

// Gives nothing unless TargetApplicationPath is a string that resolves to a non-empty path. It
// comes from the application's own preferences, not from the installer preferences that hold the
// two flags.
std::optional<orvel::AliasRecord> TPYAppController::createTargetApplicationAlias() const {
    const auto* preferences = application_.preferences();
    if (!preferences) return std::nullopt;
    const auto found = preferences->find("TargetApplicationPath");
    if (found == preferences->end() || !found->second.asString()) return std::nullopt;
    const auto path = application_.fullpathOfString(*found->second.asString());
    if (!path || path->empty()) return std::nullopt;
    return orvel::aliasRecordOf(path->string());
}

// The parameter block takes a pointer to a pointer, so a local copy of the alias is made to point
// at. Both pointers are valid only until this method returns.
std::int32_t TPYAppController::callWithAlias(std::uint32_t flags, const orvel::AliasRecord& alias) {
    orvel::AliasRecord record = alias;
    orvel::AliasRecord* pointer = &record;
    TRLaunchParam param = TRInitializedLaunchParam();
    param.applicationAlias = &pointer;
    return transfer_(flags, &param);
}

void TPYAppController::closeAlert(orvel::ui::Object& sender) {
    // The default button alone does not mean yes: when the transfer is unavailable it is the
    // "continue" button, and the second condition then stores false.
    enableAutoLaunch_ = &sender == alert_->defaultButton() && transferIsAvailable();
    // Undoes the false set by confirm, and has to come before terminate().
    terminateReply_ = true;
    alert_->closeAlert();
    writeToPreferences();
    if (app_) app_->terminate();
}

void TPYAppController::interfaceDidLoad() {
    // The controls are handed over together once loading is done, because awake measures them
    // against each other.
    if (alert_) alert_->awake(alertOutlets_);
}

void TPYAppController::applicationWillFinishLaunching(orvel::ui::Application& app) {
    app_ = &app;
    terminateReply_ = true;
}

void TPYAppController::applicationDidFinishLaunching(orvel::ui::Application& app) {
    switch (application_.mainOptionType()) {
        case kConfirm:
            // Returns without terminating: the panel is now open and the run ends in closeAlert.
            // The other options have finished their work here and go on to terminate().
            confirm(app);
            return;
        case kWrite:
            write();
            break;
        case kNoOption:
            orvel::logLine(orvel::LogLevel::Error, "<!> no option.");
            break;
    }
    app.terminate();
}

void TPYAppController::confirm(orvel::ui::Application& app) {
    const std::string title = application_.localizedString("IDS_UI_TEPSY_TITLE");
    if (transferIsAvailable()) {
        alert_->openAlert(app, title, application_.localizedString("IDS_UI_TEPSY_CONFIRMATION"),
                          application_.localizedString("IDS_UI_BUTTON_YES"),
                          application_.localizedString("IDS_UI_BUTTON_NO"));
    } else {
        const char* message = application_.systemVersionIsOver1060()
                                  ? "IDS_UI_TEPSY_IMPOSSIBLE_OS10_6_OR_LATER"
                                  : "IDS_UI_TEPSY_IMPOSSIBLE";
        // With nothing to choose there is a single button, and passing no alternate caption hides
        // the other.
        alert_->openAlert(app, title, application_.localizedString(message),
                          application_.localizedString("IDS_UI_BUTTON_CONTINUE"), std::nullopt);
    }
    // Stays false while the question is open, until closeAlert sets it back.
    terminateReply_ = false;
}

// Works from the flags a -confirm run stored in the file, without a new availability query. If
// availability is missing or false, no registration call is made at all.
void TPYAppController::write() {
    readFromPreferences();
    if (!transferIsAvailable_.value_or(false)) return;
    if (const auto alias = createTargetApplicationAlias()) {
        orvel::logFormatted(orvel::LogLevel::Info,
                            "SetLaunchTransfer(SetImageCaptureList | IsAutoLaunch) returned %i",
                            int(callWithAlias(SetImageCaptureList | IsAutoLaunch, *alias)));
    }
    // Runs whatever the first call returned, as results are only logged. The alias is made afresh
    // for this call.
    if (const auto alias = createTargetApplicationAlias()) {
        // A missing answer counts as no, so DisableAutoLaunch is sent rather than nothing.
        const bool enable = enableAutoLaunch_.value_or(false);
        orvel::logFormatted(orvel::LogLevel::Info, "SetLaunchTransfer(%s) returned %i",
                            enable ? "AutoLaunch" : "DisableAutoLaunch",
                            int(callWithAlias(enable ? AutoLaunch : DisableAutoLaunch, *alias)));
    }
}

void TPYAppController::applicationWillTerminate(orvel::ui::Application&) {
    transferIsAvailable_.reset();
    enableAutoLaunch_.reset();
}

// Maps the interface file's outlet names to members. The controls gather in alertOutlets_ first
// and reach the panel in interfaceDidLoad, so the order in which they are connected does not
// matter.
std::map<std::string, TPYAppController::Outlet> TPYAppController::outlets() {
    return {
        {"alert", [this](const auto& object) { alert_ = as<TPYAlert>(object); }},
        {"titleTextField",
         [this](const auto& object) { alertOutlets_.titleTextField = as<orvel::ui::TextField>(object); }},
        {"messageTextField",
         [this](const auto& object) { alertOutlets_.messageTextField = as<orvel::ui::TextField>(object); }},
        {"defaultButton",
         [this](const auto& object) { alertOutlets_.defaultButton = as<orvel::ui::Button>(object); }},
        {"alternateButton",
         [this](const auto& object) { alertOutlets_.alternateButton = as<orvel::ui::Button>(object); }},
    };
}

std::map<std::string, orvel::ui::Action> TPYAppController::actions() {
    return {{"closeAlert:", [this](orvel::ui::Object& sender) { closeAlert(sender); }}};
}

}  // namespace tepsy
