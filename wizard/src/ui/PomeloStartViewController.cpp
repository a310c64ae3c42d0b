/*
 * Connects to the adapter and sends the person on by the outcome. pageDidLoad sets the mode,
 * starts the indicator and opens the connection; roadStartAfterConnecting then sorts the result
 * into the error page, the password page, the page that reads the profile, or no move at all. The
 * indicator runs until pageWillUnload stops it.
 */
#include "PomeloStartViewController.h"

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "ConnectionRoute.h"
#include "LMMainWindowController.h"
#include "orvel/ui/progress_indicator.h"
#include "orvel/ui/text_field.h"

namespace lumetra {

namespace {

const PageRegistration<PomeloStartViewController> kRegistration;

constexpr int kEasySetupMode = 2;

}  // namespace

PomeloStartViewController::PomeloStartViewController() : PairingRoadPage("PomeloStart") {
    // The error page reads this from the page before it. Only an unread configuration leads there
    // from here, so the value is constant.
    defineProperty("forwardReason", [this] { return orvel::ui::PropertyValue(forwardReason()); });
}

std::map<std::string, LMPageViewController::Outlet> PomeloStartViewController::outlets() {
    using orvel::ui::outletInto;
    auto all = PairingRoadPage::outlets();
    all["detectingToNetworkLabel"] = outletInto(detectingToNetworkLabel_);
    all["detectingToNetworkProgressIndicator"] = outletInto(detectingToNetworkProgressIndicator_);
    return all;
}

void PomeloStartViewController::pageWillLoad(LMMainWindowController& controller) {
    PairingRoadPage::pageWillLoad(controller);
    setBackPageIdentifier(std::nullopt);
    setNextPageIdentifier(std::nullopt);
}

void PomeloStartViewController::pageDidLoad(LMMainWindowController& controller) {
    controller.setModeNameForCurrentMode(kEasySetupMode);
    setCaption(localizedText("PAGE2200_CAPTION"));
    setExplanation(localizedText("PAGE2200_EXPLANATION"));
    if (detectingToNetworkLabel_)
        detectingToNetworkLabel_->setStringValue(localizedText("PAGE2200_C_EXPLANATION"));
    detectionProgressTimer_.start(detectingToNetworkProgressIndicator_);
    // A Cancel carried in from the page before ends the work here, before the completion is
    // observed or a connection is opened.
    if (carriesCancel()) return;

    // Only this page's own Cancel leads to a completion.
    observe(signals::kCompletePairing, [this](bool) { endApplication(); });
    // The callback captures no pointer to this page: it uses only the connection and forwardTo,
    // which needs no object here. Stopped forwards nowhere and leaves the page standing for the
    // completion observed above.
    sequences().connect(std::nullopt, [](const Connection& connection) {
        switch (roadStartAfterConnecting(connection)) {
            case RoadStart::ConfigurationUnread:
                return forwardTo(pages::kEasySetupError);
            case RoadStart::Stopped:
                return;
            case RoadStart::PasswordRefused:
                return forwardTo(pages::kEasySetupEnterPassword);
            case RoadStart::SignedIn:
                return forwardTo(pages::kEasySetupGetAdapter);
        }
    });
}

void PomeloStartViewController::pageWillUnload(LMMainWindowController& controller) {
    PairingRoadPage::pageWillUnload(controller);
    detectionProgressTimer_.stop();
}

}  // namespace lumetra
