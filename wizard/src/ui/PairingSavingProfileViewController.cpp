/*
 * Stores the paired profile as soon as the page is shown, with an animated indicator meanwhile.
 * The store's result goes to completeOnceStored of the base, which either completes or fails the
 * pairing; the adapter's answer to either leads to the end page.
 */
#include "PairingSavingProfileViewController.h"

#include "Adapter/AppUtilities.h"
#include "LMMainWindowController.h"
#include "PairingStartViewController.h"
#include "Rc2/OvRc2Additions.h"
#include "orvel/ui/progress_indicator.h"

namespace lumetra {

namespace {

const PageRegistration<PairingSavingProfileViewController> kRegistration;

}  // namespace

std::string PairingSavingProfileViewController::statusExplanation() const {
    return pairingStatusExplanation(succeeded());
}

std::map<std::string, LMPageViewController::Outlet> PairingSavingProfileViewController::outlets() {
    using orvel::ui::outletInto;
    auto all = PairingSavingPage::outlets();
    all["indicator"] = outletInto(indicator_);
    return all;
}

void PairingSavingProfileViewController::pageDidLoad(LMMainWindowController&) {
    setCaption(localizedText("PAGE2000_CAPTION"));
    setExplanation(localizedText("PAGE2000_EXPLANATION"));
    if (view()) rc2KeyToValueWithOperation(*view(), 1);
    progressTimer_.start(indicator_);
    // The indicator runs on under a carried Cancel, but nothing is stored; the page just waits for
    // the adapter's answer.
    if (carriesCancel()) return;

    // The observer is in place before the request, so the completion cannot come unheard.
    endOnCompletion(pages::kPairingComplete);
    sequences().storePairedCurrentProfile([this](bool stored) { completeOnceStored(stored); });
}

void PairingSavingProfileViewController::pageWillUnload(LMMainWindowController& controller) {
    PairingSavingPage::pageWillUnload(controller);
    progressTimer_.stop();
}

}  // namespace lumetra
