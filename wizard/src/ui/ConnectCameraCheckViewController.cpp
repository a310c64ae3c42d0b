#include "ConnectCameraCheckViewController.h"

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "LMAlignment.h"
#include "LMHardwareTypeQuery.h"
#include "LMMainWindowController.h"
#include "LMSignalPayload.h"
#include "Rc2/OvRc2Additions.h"
#include "orvel/notification_center.h"
#include "orvel/ui/progress_indicator.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/window.h"

namespace lumetra {

namespace {

const PageRegistration<ConnectCameraCheckViewController> kConnectRegistration;
const PageRegistration<PTPmodeCheckViewController> kCameraMissingRegistration;

constexpr int kActionPage = 400;
constexpr int kSelectHardwarePage = 150;

}  // namespace

ConnectCameraCheckViewController::~ConnectCameraCheckViewController() {
    orvel::NotificationCenter::defaultCenter().removeObserversOf(this);
}

std::map<std::string, LMPageViewController::Outlet> ConnectCameraCheckViewController::outlets() {
    auto all = LMPageViewController::outlets();
    all["explanationLabel"] = [this](const auto& o) {
        explanationLabel_ = std::dynamic_pointer_cast<orvel::ui::TextField>(o);
    };
    all["connectingCameraLabel"] = [this](const auto& o) {
        connectingCameraLabel_ = std::dynamic_pointer_cast<orvel::ui::TextField>(o);
    };
    all["cameraDetectProgressBar"] = [this](const auto& o) {
        cameraDetectProgressBar_ = std::dynamic_pointer_cast<orvel::ui::ProgressIndicator>(o);
    };
    return all;
}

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

    auto& center = orvel::NotificationCenter::defaultCenter();
    auto& session = adapter();
    auto forward = [](int page) {
        if (auto* window = windowController()) window->forward(page);
    };
    center.addObserver(
        signals::kCameraReleased, nullptr, [&session](const auto&) { session.findCamera(0); }, this);
    center.addObserver(
        signals::kCameraFound, nullptr,
        [&session, forward](const orvel::Notification& note) {
            if (signalSucceeded(note))
                session.queryPossessionFaculty();
            else
                forward(kCameraMissingPage);
        },
        this);
    observeHardwareTypeQuery(adapter(), this,
                             [this](bool, int flags) { controllerDidGetNetworkHardwareType(flags); });
    center.addObserver(
        signals::kSetProfileMode, nullptr, [&session](const auto&) { session.readResponderCfg(); }, this);
    center.addObserver(
        signals::kReadResponderCfg, nullptr,
        [&session, forward](const orvel::Notification& note) {
            if (signalSucceeded(note))
                session.authenticate(session.loadAdapterPassword());
            else
                forward(kCameraMissingPage);
        },
        this);
    center.addObserver(
        signals::kAuthenticate, nullptr,
        [](const orvel::Notification& note) {
            auto* window = windowController();
            if (!window) return;
            if (signalSucceeded(note))
                window->forward();
            else
                window->forward(kEnterPasswordPage);
        },
        this);
    incrementer_.start(cameraDetectProgressBar_);
    session.releaseCamera();
}

void ConnectCameraCheckViewController::controllerDidGetNetworkHardwareType(int flags) {
    auto& session = adapter();
    const ConnectionProfile* imported = session.editProfile();
    const SupportVerdict verdict =
        supportVerdict(session.settingMode(), flags, session.editMode(), session.possessionFaculty(),
                       imported ? std::optional<int>(imported->currentMode()) : std::nullopt);
    if (verdict.supported) {
        session.setProfileMode(verdict.profileMode);
        return;
    }
    if (verdict.reasonKey) statusExplanation_ = localizedText(*verdict.reasonKey);
    session.setEditMode(AdapterController::kEditNone);
    if (auto* window = windowController()) window->forward(kResultPage);
}

void ConnectCameraCheckViewController::pageWillUnload(LMMainWindowController&) {
    incrementer_.stop();
    orvel::NotificationCenter::defaultCenter().removeObserversOf(this);
}

void PTPmodeCheckViewController::pageWillLoad(LMMainWindowController&) {
    setNextPageIdentifier(ConnectCameraCheckViewController::kIdentifier);
    setBackPageIdentifier(adapter().editMode() == AdapterController::kEditImported ? kSelectHardwarePage
                                                                                   : kActionPage);
}

void PTPmodeCheckViewController::pageDidLoad(LMMainWindowController& controller) {
    setCaption(localizedText("PAGE0210_CAPTION"));
    setExplanation(localizedText("PAGE0210_EXPLANATION"));
    if (view()) rc2KeyToValueWithOperation(*view(), 1);
    auto& content = *controller.window()->contentView();
    alignmentTopToBottom({content.viewWithTag(1001), content.viewWithTag(1002)});
}

}  // namespace lumetra
