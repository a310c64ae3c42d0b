/*
 * Shows how the page before this one ended and ends the application on Next. pageWillLoad asks
 * that page for its result while it is still the current one and keeps the answer in succeeded_;
 * pageDidLoad words the result line from it and from the edit profile's network name.
 */
#include "PomeloSetupCompleteViewController.h"

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "LMMainWindowController.h"
#include "LMPageActionResultHolder.h"
#include "PairingRoadPage.h"
#include "TextFormat.h"
#include "orvel/ui/text_field.h"

namespace lumetra {

namespace {

const PageRegistration<PomeloSetupCompleteViewController> kRegistration;

// Gives Next a number to lead to, though the move is never made: shouldLeaveToNextPage schedules
// the cancel and returns false.
constexpr int kEndApplication = -2500;

}  // namespace

void PomeloSetupCompleteViewController::pageWillLoad(LMMainWindowController& controller) {
    const auto* result = resultHeldBy(controller.currentViewController());
    // A missing page, or one that holds no result, counts as a failure.
    succeeded_ = result && result->succeeded();
    setCaption(localizedText(succeeded_ ? "PAGE2500_CAPTION" : "PAGE1500_CAPTION_FAIL"));
    setExplanation(localizedText("PAGE2500_EXPLANATION"));
    setNextPageIdentifier(kEndApplication);
}

void PomeloSetupCompleteViewController::pageDidLoad(LMMainWindowController&) {
    auto* line = view() ? dynamic_cast<orvel::ui::TextField*>(view()->viewWithTag(kResultTag)) : nullptr;
    if (!line) return;
    const ConnectionProfile* profile = adapter().editProfile();
    // No profile and an empty network name both lead to the success text that names no network.
    const std::string network = profile ? profile->ssid() : std::string();
    if (!succeeded_)
        line->setStringValue(localizedText("PAGE2500_RESULT_FAIL"));
    else if (network.empty())
        line->setStringValue(localizedText("PAGE2500_RESULT_OK"));
    else
        line->setStringValue(formatWithObject(localizedText("PAGE2500_RESULT_OK_NETWORK"), network));
}

bool PomeloSetupCompleteViewController::shouldLeaveToNextPage(int) {
    scheduleCancel();
    return false;
}

}  // namespace lumetra
