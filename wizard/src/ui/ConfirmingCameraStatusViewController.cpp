#include "ConfirmingCameraStatusViewController.h"

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "LMAlignment.h"
#include "LMMainWindowController.h"
#include "LMSignalPayload.h"
#include "PageIdentifiers.h"
#include "Rc2/OvRc2Additions.h"
#include "WizardModeRoute.h"
#include "orvel/ui/progress_indicator.h"
#include "orvel/ui/window.h"

namespace lumetra {

namespace {

const PageRegistration<ConfirmingCameraStatusViewController> kRegistration;

}  // namespace

ConfirmingCameraStatusViewController::~ConfirmingCameraStatusViewController() { stopObserving(); }

std::map<std::string, LMPageViewController::Outlet> ConfirmingCameraStatusViewController::outlets() {
    using orvel::ui::outletInto;
    auto all = LMPageViewController::outlets();
    all["indicator"] = outletInto(indicator_);
    return all;
}

void ConfirmingCameraStatusViewController::pageDidLoad(LMMainWindowController& controller) {
    setCaption(localizedText("PAGE0050_CAPTION"));
    setExplanation(localizedText("PAGE0050_EXPLANATION"));
    if (view()) rc2KeyToValueWithOperation(*view(), 1);
    auto& content = *controller.window()->contentView();
    alignmentTopToBottom({content.viewWithTag(1001), content.viewWithTag(1002)});

    auto& center = orvel::NotificationCenter::defaultCenter();
    auto& session = adapter();
    // The answers arrive on the main thread while this page is current; the window controller
    // keeps the page alive until it unloads, which removes these observers.
    observers_.push_back(center.addObserver(signals::kCameraReleased, nullptr,
                                            [&session](const auto&) { session.findCamera(0); }));
    observers_.push_back(center.addObserver(signals::kCameraFound, nullptr, [&session](const auto& note) {
        if (signalSucceeded(note))
            session.queryWizardMode();
        else if (auto* window = windowController())
            window->forward(pages::kWelcome);
    }));
    observers_.push_back(center.addObserver(signals::kGetWizardMode, nullptr, [](const auto& note) {
        const SignalPayload payload = signalPayload(note);
        if (auto* window = windowController())
            window->forward(
                pageForWizardMode(payload.ok.value_or(false) && payload.value, payload.value.value_or(0)));
    }));
    if (indicator_) indicator_->startAnimation();
    session.releaseCamera();
}

void ConfirmingCameraStatusViewController::pageWillUnload(LMMainWindowController&) {
    stopObserving();
    if (indicator_) indicator_->stopAnimation();
}

void ConfirmingCameraStatusViewController::stopObserving() {
    auto& center = orvel::NotificationCenter::defaultCenter();
    for (const auto id : observers_) center.removeObserver(id);
    observers_.clear();
}

}  // namespace lumetra
