/*
 * Keeps the chosen setting mode, the page route and the error line in step. The mode is held by
 * the session controller; clicks, page loading and the camera check change it through
 * setSettingMode, which ends in showRoute. Loading starts a camera check whose answer disables
 * choices and then releases the camera, and the release callback applies the mode once more.
 * Leaving in file mode depends on the file being read successfully, while the hardware modes leave
 * at once.
 */
#include "SelectHardwareViewController.h"

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "Adapter/PrintProfileXML.h"
#include "AdapterModes.h"
#include "LMAlignment.h"
#include "LMMainWindowController.h"
#include "PageIdentifiers.h"
#include "Rc2/OvRc2Additions.h"
#include "orvel/ui/button.h"
#include "orvel/ui/matrix.h"
#include "orvel/ui/panels.h"
#include "orvel/ui/text_field.h"

namespace lumetra {

using orvel::ui::PropertyValue;

namespace {

const PageRegistration<SelectHardwareViewController> kRegistration;

constexpr int kFileTag = kFileSettingMode;
constexpr int kLM8Tag = kLm8SettingMode;
constexpr int kLM9Tag = kLm9SettingMode;
constexpr int kCameraEthernetTag = kCameraEthernetSettingMode;

}  // namespace

SelectHardwareViewController::SelectHardwareViewController() : LMPageViewController("SelectHardware") {
    // A value that does not convert to an integer becomes 0, which is file mode.
    defineProperty(
        "settingMode", [this] { return PropertyValue(settingMode()); },
        [this](const PropertyValue& value) { setSettingMode(static_cast<int>(value.toInt().value_or(0))); });
    defineProperty("canProfileSelection", [this] { return PropertyValue(canProfileSelection()); });
    defineProperty("selectedProfile",
                   [this] { return selectedProfile_ ? PropertyValue(*selectedProfile_) : PropertyValue(); });
    defineProperty("errorDescription", [this] {
        return errorDescription_ ? PropertyValue(*errorDescription_) : PropertyValue();
    });
    // setSelectedProfile only changes the member; the route and the error line follow through this
    // observation.
    selectedProfileObservation_ =
        observe("selectedProfile", [this](const auto&) { selectedProfileDidChange(); });
}

std::map<std::string, LMPageViewController::Outlet> SelectHardwareViewController::outlets() {
    using orvel::ui::outletInto;
    auto all = LMPageViewController::outlets();
    all["interfaces"] = outletInto(interfaces_);
    all["explanationLabel"] = outletInto(explanationLabel_);
    all["profileContainer"] = outletInto(profileContainer_);
    all["profileBrowseButton"] = outletInto(profileBrowseButton_);
    return all;
}

std::map<std::string, orvel::ui::Action> SelectHardwareViewController::actions() {
    return {{"showProfileSelectionPanel:", [this](orvel::ui::Object&) { showProfileSelectionPanel(); }},
            {"changeInterface:", [this](orvel::ui::Object&) {
                 if (interfaces_) setSettingMode(interfaces_->selectedTag());
             }}};
}

int SelectHardwareViewController::settingMode() const { return adapter().settingMode(); }

// canProfileSelection is derived from the mode, so both keys are announced around the one change.
// The session, the matrix and the route are updated before the didChange calls, so an observer
// reading them then finds the new state.
void SelectHardwareViewController::setSettingMode(int mode) {
    willChangeValueForKey("canProfileSelection");
    willChangeValueForKey("settingMode");
    adapter().setSettingMode(mode);
    // A click has already selected its cell; a mode set from code has not, so the matrix is moved
    // only when it differs.
    if (interfaces_ && interfaces_->selectedTag() != mode) interfaces_->selectCellWithTag(mode);
    showRoute();
    didChangeValueForKey("settingMode");
    didChangeValueForKey("canProfileSelection");
}

void SelectHardwareViewController::setSelectedProfile(std::optional<std::string> path) {
    changeMember("selectedProfile", selectedProfile_, std::move(path));
}

// In file mode the route depends on whether a file is chosen, so it is worked out again, which
// also clears the error. In the other modes only the error needs clearing.
void SelectHardwareViewController::selectedProfileDidChange() {
    if (settingMode() == kFileTag)
        showRoute();
    else
        setErrorDescription(std::nullopt);
}

// When hardwareRoute gives no route, the forward and next pages keep their earlier values; the
// error line is cleared in both cases.
void SelectHardwareViewController::showRoute() {
    if (const auto route = hardwareRoute(settingMode(), selectedProfile_.has_value())) {
        if (auto* window = windowController()) window->setForwardPageIdentifier(route->forward);
        setNextPageIdentifier(route->next);
    }
    setErrorDescription(std::nullopt);
}

void SelectHardwareViewController::pageDidLoad(LMMainWindowController& controller) {
    controller.setModeName({});
    setCaption(localizedText("PAGE0150_CAPTION"));
    setExplanation(localizedText("PAGE0150_EXPLANATION"));
    if (view()) rc2KeyToValueWithOperation(*view(), 1);
    if (interfaces_) {
        if (auto* cell = interfaces_->cellWithTag(kCameraEthernetTag))
            cell->setTitle(localizedText("STR_CAMERA_ETHER"));
        if (auto* cell = interfaces_->cellWithTag(kLM9Tag))
            cell->setTitle(localizedText("STR_LM9") + localizedText("STR_LM9_CAPTION"));
        if (auto* cell = interfaces_->cellWithTag(kLM8Tag))
            cell->setTitle(localizedText("STR_LM8") + localizedText("STR_LM8_CAPTION"));
    }
    auto& session = adapter();
    sequences_ = std::make_unique<AdapterSequences>(session);
    // Registered before the check starts, because cameraChecked ends by releasing the camera and
    // the release has to reach cameraDidRelease.
    sequences_->onCameraReleased([this] { cameraDidRelease(); });
    alignmentTopToBottom({explanationLabel_.get(), interfaces_.get(), profileContainer_.get()});
    alignmentLeftToRight({profileBrowseButton_.get()});

    // The old edit mode is read before it is reset, as initialSettingMode needs it to pick the
    // starting choice.
    const int editMode = session.editMode();
    session.setEditMode(AdapterController::kEditNone);
    setSettingMode(initialSettingMode(session.settingMode(), editMode));
    // Started last, so that the answer finds a mode already set and the matrix cells titled.
    sequences_->checkCamera(AdapterSequences::CameraStart::kUseOpenCamera,
                            [this](const CameraCheck& check) { cameraChecked(check); });
}

void SelectHardwareViewController::pageWillUnload(LMMainWindowController&) { sequences_.reset(); }

void SelectHardwareViewController::cameraChecked(const CameraCheck& check) {
    if (!check.cameraFound) {
        // Page 400 and its connection check look for the camera again.
        setNextPageIdentifier(pages::kSelectAction);
        return;
    }
    // The file choice is not in this list, so it stays enabled whatever the camera answers.
    if (interfaces_) {
        // Choices are only ever turned off here, never on again.
        for (const int tag : {kCameraEthernetTag, kLM9Tag, kLM8Tag}) {
            auto* cell = interfaces_->cellWithTag(tag);
            if (cell && !hardwareAllowed(tag, check.hardwareFlags, check.hardwareAnswered))
                cell->setEnabled(false);
        }
        // If LM9 was selected and has just been disabled, the selected cell is no longer enabled
        // and another mode is looked for among the cells that exist and are enabled. With no
        // replacement the mode stays as it is.
        const auto* selected = interfaces_->selectedCell();
        if (!selected || !selected->isEnabled()) {
            const auto replacement = replacementSettingMode([this](int tag) {
                const auto* cell = interfaces_->cellWithTag(tag);
                return cell && cell->isEnabled();
            });
            if (replacement) setSettingMode(*replacement);
        }
    }
    // Kept for shouldLeaveToNextPage, which hands it to the profile reader. When no camera is
    // found this line is not reached and the earlier value, at first kAllHardware, remains.
    hardwareType_ = check.hardwareFlags;
    sequences_->releaseCamera();
}

void SelectHardwareViewController::cameraDidRelease() {
    // The check's end only refreshes the next page; an error line that the person's last file read
    // produced stays (the check may end just after it, and the person would never see why).
    const std::optional<std::string> error = errorDescription_;
    // Setting the same mode again is done for its effects: showRoute recomputes the pages but also
    // clears the error, hence the copy taken first.
    setSettingMode(settingMode());
    if (settingMode() == kFileTag && error) setErrorDescription(error);
}

bool SelectHardwareViewController::shouldLeaveToNextPage(int) {
    if (settingMode() != kFileTag) return true;
    auto& session = adapter();
    // Without a chosen file (the camera search may have turned Next on) there is nothing to read.
    const int result = selectedProfile_
                           ? PrintProfileXML(session, *selectedProfile_).readDocument(hardwareType_)
                           : static_cast<int>(PrintProfileXML::kReadUnreadable);
    // The session is marked as editing an imported profile only after a successful read; a failed
    // one leaves the edit mode alone here.
    if (result == PrintProfileXML::kReadOk) {
        session.setEditMode(AdapterController::kEditImported);
        if (auto* window = windowController()) window->setModeNameForCurrentMode(session.settingMode());
        return true;
    }
    const auto key = profileFileErrorKey(result);
    // A result without a message key clears the error line, yet the page still stays.
    setErrorDescription(key ? std::optional(localizedText(*key)) : std::nullopt);
    // Set on the session directly: setSettingMode would run showRoute and wipe the error just
    // shown.
    session.setSettingMode(kFileTag);
    return false;
}

PropertyValue SelectHardwareViewController::testament() {
    return PropertyValue(selectedProfile_.value_or(""));
}

// A missing, non-text or empty value is ignored, so a file already chosen is kept.
void SelectHardwareViewController::setTestament(const PropertyValue* kept) {
    const std::string* path = kept && kept->value() ? kept->value()->asString() : nullptr;
    if (path && !path->empty()) setSelectedProfile(*path);
}

void SelectHardwareViewController::showProfileSelectionPanel() {
    auto* window = windowController();
    if (!window) return;
    auto panel = std::make_shared<orvel::ui::OpenPanel>();
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
    panel->setAllowedFileTypes({localizedText("STR_PROFILE_DEFAULT_EXT")});
    // The callback holds the panel, so its URLs can still be read when the sheet ends after this
    // method has returned. The guard comes from this controller's own liveness_, since the
    // callback uses the controller.
    panel->beginSheetModal(*window->window(), liveness_.guard([this, panel](int returnCode) {
        if (returnCode == orvel::ui::PanelOK && !panel->urls().empty())
            setSelectedProfile(panel->urls().front().string());
    }));
}

}  // namespace lumetra
