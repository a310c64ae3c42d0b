/*
 * Shows a running indicator while the adapter is asked for its wizard mode, then forwards to the
 * page that suits the answer. The question starts as soon as the page has loaded, so the user has
 * nothing to press. Without a camera the run goes on at the welcome page.
 */
#include "ConfirmingCameraStatusViewController.h"

#include "Adapter/AppUtilities.h"
#include "LMAlignment.h"
#include "LMMainWindowController.h"
#include "PageIdentifiers.h"
#include "Rc2/OvRc2Additions.h"
#include "WizardModeRoute.h"
#include "orvel/ui/progress_indicator.h"
#include "orvel/ui/window.h"

namespace lumetra {

namespace {

const PageRegistration<ConfirmingCameraStatusViewController> kRegistration;

}  // namespace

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

    if (indicator_) indicator_->startAnimation();
    // The answers arrive on the main thread while this page is current; unloading drops them.
    sequences_ = std::make_unique<AdapterSequences>(adapter());
    // The callback captures nothing and looks the window up when the answer comes, giving up if
    // there is none.
    sequences_->askWizardMode([](const WizardModeLook& look) {
        auto* window = windowController();
        if (!window) return;
        // A missing mode is passed as (false, 0), which keeps it distinct from a reported mode 0,
        // passed as (true, 0).
        window->forward(look.cameraFound ? pageForWizardMode(look.mode.has_value(), look.mode.value_or(0))
                                         : pages::kWelcome);
    });
}

void ConfirmingCameraStatusViewController::pageWillUnload(LMMainWindowController&) {
    sequences_.reset();
    if (indicator_) indicator_->stopAnimation();
}

}  // namespace lumetra
