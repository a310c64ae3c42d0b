/*
 * Two pages that form a retry loop: the first checks the camera and connects, and the second,
 * shown when no camera is found, has the first as its Next. Loading the first page starts
 * checkCamera, whose result goes to cameraChecked. From there the page leaves for the
 * missing-camera page, leaves for the result page with an explanation, or starts the connection,
 * whose callback picks the page to follow.
 */
#include "ConnectCameraCheckViewController.h"

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "ConnectionRoute.h"
#include "LMAlignment.h"
#include "LMMainWindowController.h"
#include "PageIdentifiers.h"
#include "Rc2/OvRc2Additions.h"
#include "SupportVerdict.h"
#include "orvel/ui/progress_indicator.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/window.h"

namespace lumetra {

namespace {

const PageRegistration<ConnectCameraCheckViewController> kConnectRegistration;
const PageRegistration<PTPmodeCheckViewController> kCameraMissingRegistration;

// An empty page means forward() without an argument, which leaves the destination to the window
// controller. Does nothing when there is no window.
void leaveFor(std::optional<int> page) {
    auto* window = LMPageViewController::windowController();
    if (!window) return;
    if (page)
        window->forward(*page);
    else
        window->forward();
}

}  // namespace

std::map<std::string, LMPageViewController::Outlet> ConnectCameraCheckViewController::outlets() {
    using orvel::ui::outletInto;
    auto all = LMPageViewController::outlets();
    all["explanationLabel"] = outletInto(explanationLabel_);
    all["connectingCameraLabel"] = outletInto(connectingCameraLabel_);
    all["cameraDetectProgressBar"] = outletInto(cameraDetectProgressBar_);
    return all;
}

// Neither button gets a destination, since this page is left by its callbacks.
void ConnectCameraCheckViewController::pageWillLoad(LMMainWindowController&) {
    setNextPageIdentifier(std::nullopt);
    setBackPageIdentifier(std::nullopt);
}

void ConnectCameraCheckViewController::pageDidLoad(LMMainWindowController& controller) {
    setCaption(localizedText("PAGE0200_CAPTION"));
    setExplanation(localizedText("PAGE0200_EXPLANATION"));
    // The page's own texts are keys too: without this they would show as keys.
    if (view()) rc2KeyToValueWithOperation(*view(), 1);
    if (connectingCameraLabel_)
        connectingCameraLabel_->setStringValue(localizedText("PAGE0200_C_EXPLANATION"));
    alignmentTopToBottom({controller.window()->contentView()->viewWithTag(1001), explanationLabel_.get(),
                          connectingCameraLabel_.get(), cameraDetectProgressBar_.get()});
    incrementer_.start(cameraDetectProgressBar_);
    sequences_ = std::make_unique<AdapterSequences>(adapter());
    sequences_->checkCamera(AdapterSequences::CameraStart::kReleaseFirst,
                            [this](const CameraCheck& check) { cameraChecked(check); });
}

// Each path ends by leaving the page or by starting the connection. Leaving can unload the page
// and destroy sequences_, so nothing may touch the page after leaveFor.
void ConnectCameraCheckViewController::cameraChecked(const CameraCheck& check) {
    if (!check.cameraFound) return leaveFor(pages::kCameraMissing);
    auto& session = adapter();
    // There may be no profile being edited; the verdict then gets nullopt instead of an invented
    // mode.
    const ConnectionProfile* imported = session.editProfile();
    const SupportVerdict verdict = supportVerdict(
        session.settingMode(), check.hardwareFlags, session.editMode(), session.possessionFaculty(),
        imported ? std::optional<int>(imported->currentMode()) : std::nullopt);
    if (verdict.supported) {
        // This starts from inside the checkCamera callback on the same object, so AdapterSequences
        // has to accept a new sequence at that point.
        sequences_->connect(verdict.profileMode,
                            [](const Connection& connection) { leaveFor(pageAfterConnecting(connection)); });
        return;
    }
    if (verdict.reasonKey) statusExplanation_ = localizedText(*verdict.reasonKey);
    // The edit mode is dropped only here, after supportVerdict has used it.
    session.setEditMode(AdapterController::kEditNone);
    leaveFor(pages::kResult);
}

void ConnectCameraCheckViewController::pageWillUnload(LMMainWindowController&) {
    incrementer_.stop();
    sequences_.reset();
}

// The way back depends on the edit mode, so it is worked out at each load.
void PTPmodeCheckViewController::pageWillLoad(LMMainWindowController&) {
    setNextPageIdentifier(ConnectCameraCheckViewController::kIdentifier);
    setBackPageIdentifier(cameraMissingBackPage(adapter().editMode()));
}
void PTPmodeCheckViewController::pageDidLoad(LMMainWindowController& controller) {
    setCaption(localizedText("PAGE0210_CAPTION"));
    setExplanation(localizedText("PAGE0210_EXPLANATION"));
    if (view()) rc2KeyToValueWithOperation(*view(), 1);
    auto& content = *controller.window()->contentView();
    alignmentTopToBottom({content.viewWithTag(1001), content.viewWithTag(1002)});
}

}  // namespace lumetra
