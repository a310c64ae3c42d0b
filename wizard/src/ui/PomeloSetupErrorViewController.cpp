/*
 * Turns the reason offered by the page before into an explanation, tells the adapter that the
 * pairing failed and ends the application on Next.
 */
#include "PomeloSetupErrorViewController.h"

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "EasySetupRoute.h"
#include "LMMainWindowController.h"

namespace lumetra {

namespace {

const PageRegistration<PomeloSetupErrorViewController> kRegistration;

constexpr int kEndApplication = -2310;

}  // namespace

void PomeloSetupErrorViewController::pageWillLoad(LMMainWindowController& controller) {
    PairingRoadPage::pageWillLoad(controller);
    // This reason stands when there is no page before, when that page has no "forwardReason" key,
    // or when its value does not convert to an integer.
    int reason = kConfigurationUnread;
    if (const auto& previous = controller.currentViewController();
        previous && previous->hasKey("forwardReason"))
        reason =
            static_cast<int>(previous->valueForKey("forwardReason").toInt().value_or(kConfigurationUnread));
    setCaption(localizedText("PAGE2310_CAPTION"));
    setExplanation(localizedText(setupErrorExplanationKey(reason)));
    setNextPageIdentifier(kEndApplication);
}

void PomeloSetupErrorViewController::pageDidLoad(LMMainWindowController&) {
    // Reached with a Cancel the page before sent already: the adapter has been told.
    if (!carriesCancel()) sequences().failPairing();
}

bool PomeloSetupErrorViewController::shouldLeaveToNextPage(int) {
    // The scheduled cancel does the ending; false keeps the window from moving on to
    // kEndApplication.
    scheduleCancel();
    return false;
}

}  // namespace lumetra
