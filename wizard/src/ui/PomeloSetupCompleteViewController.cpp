#include "PomeloSetupCompleteViewController.h"

#include "Adapter/AppUtilities.h"
#include "LMMainWindowController.h"
#include "LMPageActionResultHolder.h"
#include "PairingRoadPage.h"

namespace lumetra {

namespace {

const PageRegistration<PomeloSetupCompleteViewController> kRegistration;

constexpr int kEndApplication = -2500;

}  // namespace

void PomeloSetupCompleteViewController::pageWillLoad(LMMainWindowController& controller) {
    const auto* result = resultHeldBy(controller.currentViewController());
    setCaption(localizedText(result && result->succeeded() ? "PAGE2500_CAPTION" : "PAGE1500_CAPTION_FAIL"));
    setExplanation(localizedText("PAGE2500_EXPLANATION"));
    setNextPageIdentifier(kEndApplication);
}

bool PomeloSetupCompleteViewController::shouldLeaveToNextPage(int) {
    scheduleCancel();
    return false;
}

}  // namespace lumetra
