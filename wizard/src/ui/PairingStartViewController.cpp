/*
 * Connects to the adapter without any input and picks the next page from the outcome. pageDidLoad
 * starts the request, and connected() turns its answer into a forward or a failed pairing.
 * succeeded_ is kept up to date on the way, because the end page reads this page's result through
 * statusExplanation.
 */
#include "PairingStartViewController.h"

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "ConnectionRoute.h"
#include "LMMainWindowController.h"
#include "orvel/ui/progress_indicator.h"
#include "orvel/ui/text_field.h"

namespace lumetra {

namespace {

const PageRegistration<PairingStartViewController> kRegistration;

}  // namespace

std::string pairingStatusExplanation(bool succeeded) {
    return localizedText(succeeded ? "STR_PARING_SUCCESS" : "STR_PARING_FAILED");
}

std::string PairingStartViewController::statusExplanation() const {
    return pairingStatusExplanation(succeeded_);
}

std::map<std::string, LMPageViewController::Outlet> PairingStartViewController::outlets() {
    using orvel::ui::outletInto;
    auto all = PairingRoadPage::outlets();
    all["indicator"] = outletInto(indicator_);
    all["connectingToCameraLabel"] = outletInto(connectingToCameraLabel_);
    return all;
}

void PairingStartViewController::pageWillLoad(LMMainWindowController& controller) {
    // The base goes first: it notes a carried Cancel, which pageDidLoad checks before connecting.
    PairingRoadPage::pageWillLoad(controller);
    // Without identifiers Back and Next are both disabled; the page moves on by itself through
    // forwardTo.
    setBackPageIdentifier(std::nullopt);
    setNextPageIdentifier(std::nullopt);
}

void PairingStartViewController::pageDidLoad(LMMainWindowController&) {
    setCaption(localizedText("PAGE2000_CAPTION"));
    setExplanation(localizedText("PAGE2000_EXPLANATION"));
    if (connectingToCameraLabel_)
        connectingToCameraLabel_->setStringValue(localizedText("PAGE2000_C_EXPLANATION"));
    incrementer_.start(indicator_);
    if (carriesCancel()) return;

    // Reached when the pairing was failed without a Cancel: the adapter's answer to failPairing
    // brings up the end page. Observing starts before connecting, so that answer finds a listener.
    observeCompletion([](bool) { forwardTo(pages::kPairingComplete); });
    sequences().connect(std::nullopt, [this](const Connection& connection) { connected(connection); });
}

void PairingStartViewController::connected(const Connection& connection) {
    switch (roadStartAfterConnecting(connection)) {
        case RoadStart::ConfigurationUnread:
            // No forward here: the page stays until the completion notification arrives.
            succeeded_ = false;
            // A Cancel has told the adapter already; otherwise it hears that the pairing failed.
            if (!cancelled()) sequences().failPairing();
            return;
        case RoadStart::Stopped:
            succeeded_ = true;
            return;
        case RoadStart::PasswordRefused:
            succeeded_ = false;
            // The road goes on to page 2010, where the person types the password.
            return forwardTo(pages::kPairingEnterPassword);
        case RoadStart::SignedIn:
            // The forward happens even after a Cancel: the saving page inherits it in
            // pageWillLoad, stores nothing and ends the application on the adapter's answer. The
            // result must then not read as a success.
            succeeded_ = !cancelled();
            return forwardTo(pages::kPairingSavingProfile);
    }
}

// Runs before the adapter is told, so the result is already a failure when its answer comes.
void PairingStartViewController::willCancel() { succeeded_ = false; }

void PairingStartViewController::pageWillUnload(LMMainWindowController& controller) {
    PairingRoadPage::pageWillUnload(controller);
    incrementer_.stop();
}

}  // namespace lumetra
