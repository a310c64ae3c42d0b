/*
 * Shows the result of the page before it and turns Next into the end of the application.
 * pageWillLoad reads that result from the page that is still current, and falls back to a general
 * text when it holds none.
 */
#include "PairingCompleteViewController.h"

#include "Adapter/AppUtilities.h"
#include "LMMainWindowController.h"
#include "LMPageActionResultHolder.h"
#include "PairingRoadPage.h"

namespace lumetra {

namespace {

const PageRegistration<PairingCompleteViewController> kRegistration;

// Its one use is to enable Next: shouldLeaveToNextPage vetoes the change before this identifier
// could lead anywhere.
constexpr int kEndApplication = -2100;

}  // namespace

void PairingCompleteViewController::pageWillLoad(LMMainWindowController& controller) {
    setCaption(localizedText("PAGE2100_CAPTION"));
    const auto* result = resultHeldBy(controller.currentViewController());
    setExplanation(result ? result->statusExplanation() : localizedText("PAGE2100_EXPLANATION"));
    setNextPageIdentifier(kEndApplication);
}

bool PairingCompleteViewController::shouldLeaveToNextPage(int) {
    scheduleCancel();
    return false;
}

}  // namespace lumetra
