#include "SelectHardwareViewController.h"

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "Adapter/PrintProfileXML.h"
#include "AdapterModes.h"
#include "LMAlignment.h"
#include "LMHardwareTypeQuery.h"
#include "LMMainWindowController.h"
#include "LMSignalPayload.h"
#include "Rc2/OvRc2Additions.h"
#include "orvel/notification_center.h"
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
    defineProperty(
        "settingMode", [this] { return PropertyValue(settingMode()); },
        [this](const PropertyValue& value) { setSettingMode(static_cast<int>(value.toInt().value_or(0))); });
    defineProperty("canProfileSelection", [this] { return PropertyValue(canProfileSelection()); });
    defineProperty("selectedProfile",
                   [this] { return selectedProfile_ ? PropertyValue(*selectedProfile_) : PropertyValue(); });
    defineProperty("errorDescription", [this] {
        return errorDescription_ ? PropertyValue(*errorDescription_) : PropertyValue();
    });
    selectedProfileObservation_ =
        observe("selectedProfile", [this](const auto&) { selectedProfileDidChange(); });
}

SelectHardwareViewController::~SelectHardwareViewController() {
    orvel::NotificationCenter::defaultCenter().removeObserversOf(this);
}

std::map<std::string, LMPageViewController::Outlet> SelectHardwareViewController::outlets() {
    auto all = LMPageViewController::outlets();
    all["interfaces"] = [this](const auto& o) {
        interfaces_ = std::dynamic_pointer_cast<orvel::ui::Matrix>(o);
    };
    all["explanationLabel"] = [this](const auto& o) {
        explanationLabel_ = std::dynamic_pointer_cast<orvel::ui::TextField>(o);
    };
    all["profileContainer"] = [this](const auto& o) {
        profileContainer_ = std::dynamic_pointer_cast<orvel::ui::View>(o);
    };
    all["profileBrowseButton"] = [this](const auto& o) {
        profileBrowseButton_ = std::dynamic_pointer_cast<orvel::ui::Button>(o);
    };
    return all;
}

std::map<std::string, orvel::ui::Action> SelectHardwareViewController::actions() {
    return {{"showProfileSelectionPanel:", [this](orvel::ui::Object&) { showProfileSelectionPanel(); }},
            {"changeInterface:", [this](orvel::ui::Object&) {
                 if (interfaces_) setSettingMode(interfaces_->selectedTag());
             }}};
}

int SelectHardwareViewController::settingMode() const { return adapter().settingMode(); }

void SelectHardwareViewController::setSettingMode(int mode) {
    willChangeValueForKey("canProfileSelection");
    willChangeValueForKey("settingMode");
    adapter().setSettingMode(mode);
    if (interfaces_ && interfaces_->selectedTag() != mode) interfaces_->selectCellWithTag(mode);
    if (mode >= kLM8Tag && mode <= kCameraEthernetTag) {
        if (auto* window = windowController()) window->setForwardPageIdentifier(std::nullopt);
        setNextPageIdentifier(kActionPage);
        setErrorDescription(std::nullopt);
    } else {
        selectedProfileDidChange();
    }
    didChangeValueForKey("settingMode");
    didChangeValueForKey("canProfileSelection");
}

void SelectHardwareViewController::setSelectedProfile(std::optional<std::string> path) {
    changeMember("selectedProfile", selectedProfile_, std::move(path));
}

void SelectHardwareViewController::selectedProfileDidChange() {
    if (settingMode() == kFileTag) {
        auto* window = windowController();
        if (selectedProfile_) {
            if (window) window->setForwardPageIdentifier(kLoadingProfilesPage);
            setNextPageIdentifier(kConnectPage);
        } else {
            if (window) window->setForwardPageIdentifier(std::nullopt);
            setNextPageIdentifier(std::nullopt);
        }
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
    auto& center = orvel::NotificationCenter::defaultCenter();
    auto& session = adapter();
    observeHardwareTypeQuery(adapter(), this, [this](bool succeeded, int flags) {
        controllerDidGetNetworkHardwareType(succeeded, flags);
    });
    center.addObserver(
        signals::kCameraFound, nullptr,
        [this](const orvel::Notification& note) { cameraFound(signalSucceeded(note)); }, this);
    center.addObserver(
        signals::kCameraReleased, nullptr, [this](const auto&) { cameraDidRelease(); }, this);
    alignmentTopToBottom({explanationLabel_.get(), interfaces_.get(), profileContainer_.get()});
    alignmentLeftToRight({profileBrowseButton_.get()});

    const int previousSettingMode = session.settingMode();
    const int previousEditMode = session.editMode();
    session.setEditMode(AdapterController::kEditNone);
    if (previousEditMode == AdapterController::kEditImported)
        setSettingMode(kFileTag);
    else
        setSettingMode(previousSettingMode == 0 ? kCameraEthernetTag : previousSettingMode);

    if (session.hasCamera())
        session.queryPossessionFaculty();
    else
        session.findCamera(0);
}

void SelectHardwareViewController::pageWillUnload(LMMainWindowController&) {
    orvel::NotificationCenter::defaultCenter().removeObserversOf(this);
}

void SelectHardwareViewController::cameraFound(bool found) {
    if (found)
        adapter().queryPossessionFaculty();
    else
        setNextPageIdentifier(kActionPage);
}

void SelectHardwareViewController::controllerDidGetNetworkHardwareType(bool succeeded, int flags) {
    if (interfaces_) {
        auto disable = [this](int tag) {
            if (auto* cell = interfaces_->cellWithTag(tag)) cell->setEnabled(false);
        };
        if (!succeeded || !(flags & PrintProfileXML::kCameraEthernetFlags)) disable(kCameraEthernetTag);
        if (!(flags & PrintProfileXML::kSecondModelFlags)) disable(kLM9Tag);
        if (!(flags & PrintProfileXML::kFirstModelFlag)) disable(kLM8Tag);
        const auto* selected = interfaces_->selectedCell();
        if (!selected || !selected->isEnabled()) {
            for (const int tag : {kCameraEthernetTag, kLM9Tag, kLM8Tag, kFileTag}) {
                const auto* cell = interfaces_->cellWithTag(tag);
                if (cell && cell->isEnabled()) {
                    setSettingMode(tag);
                    break;
                }
            }
        }
    }
    hardwareType_ = flags;
    adapter().releaseCamera();
}

void SelectHardwareViewController::cameraDidRelease() {
    // The check's end only refreshes the next page; an error line that the person's last file read
    // produced stays (the check may end just after it, and the person would never see why).
    const std::optional<std::string> error = errorDescription_;
    setSettingMode(settingMode());
    if (settingMode() == kFileTag && error) setErrorDescription(error);
}

std::optional<std::string> SelectHardwareViewController::readErrorKey(int result) {
    switch (result) {
        case PrintProfileXML::kReadUnreadable:
            return "STR_ERR_READ_PROFILE";
        case PrintProfileXML::kReadInvalid:
            return "STR_ERR_INVALID_XMLDATA";
        case PrintProfileXML::kReadNoCameraEthernet:
            return "STR_ERR_CAMERA_NOTSUPPORT_ETHER";
        case PrintProfileXML::kReadNoSecondModel:
            return "STR_ERR_CAMERA_NOTSUPPORT_LM9";
        case PrintProfileXML::kReadNoFirstModel:
            return "STR_ERR_CAMERA_NOTSUPPORT_LM8";
        case PrintProfileXML::kReadModeUnsupported:
            return "STR_ERR_CAMERA_NOTSUPPORT_FILE";
        case PrintProfileXML::kReadNotPaired:
            return "STR_ERR_PAIR_PROFILE";
        default:
            return std::nullopt;
    }
}

bool SelectHardwareViewController::shouldLeaveToNextPage(int) {
    if (settingMode() != kFileTag) return true;
    auto& session = adapter();
    // Without a chosen file (the camera search may have turned Next on) there is nothing to read.
    const int result = selectedProfile_
                           ? PrintProfileXML(session, *selectedProfile_).readDocument(hardwareType_)
                           : static_cast<int>(PrintProfileXML::kReadUnreadable);
    if (result == PrintProfileXML::kReadOk) {
        session.setEditMode(AdapterController::kEditImported);
        if (auto* window = windowController()) window->setModeNameForCurrentMode(session.settingMode());
        return true;
    }
    const auto key = readErrorKey(result);
    setErrorDescription(key ? std::optional(localizedText(*key)) : std::nullopt);
    session.setSettingMode(kFileTag);
    return false;
}

PropertyValue SelectHardwareViewController::testament() {
    return PropertyValue(selectedProfile_.value_or(""));
}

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
    std::weak_ptr<SelectHardwareViewController*> page = alive_;
    panel->beginSheetModal(*window->window(), [page, panel](int returnCode) {
        const auto alive = page.lock();
        if (alive && returnCode == orvel::ui::PanelOK && !panel->urls().empty())
            (*alive)->setSelectedProfile(panel->urls().front().string());
    });
}

}  // namespace lumetra
