#include "PairingSavingProfileViewController.h"

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "LMMainWindowController.h"
#include "PairingStartViewController.h"
#include "Rc2/OvRc2Additions.h"
#include "orvel/ui/progress_indicator.h"

namespace lumetra {

namespace {

const PageRegistration<PairingSavingProfileViewController> kRegistration;

int currentIndexOfResponder(const AdapterController& session) {
    const ResponderCfg* cfg = session.responderCfg();
    return cfg ? static_cast<int>(cfg->currentProfileIndex) : 0;
}

}  // namespace

ConnectionProfile* pairedCurrentProfile(AdapterController& session) {
    session.setEditMode(AdapterController::kEditCurrent);
    session.setCurrentProfileIndex(currentIndexOfResponder(session));
    ConnectionProfile* profile = session.newEditProfile();
    if (!profile || !profile->pairWithThisComputer(session.applicationFolder())) return nullptr;
    return profile;
}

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
    if (carriesCancel()) return;

    observe(signals::kReadProfile, [this](bool ok) {
        if (cancelled()) return;  // a pairing the adapter was told had failed is never stored
        if (ok)
            storePairedProfile();
        else
            fail();
    });
    finishOnceStored(pages::kPairingComplete);
    adapter().readProfile(currentIndexOfResponder(adapter()));
}

void PairingSavingProfileViewController::storePairedProfile() {
    markSucceeded();
    ConnectionProfile* profile = pairedCurrentProfile(adapter());
    if (!profile) return fail();
    adapter().storeProfile(*profile);
}

void PairingSavingProfileViewController::pageWillUnload(LMMainWindowController& controller) {
    PairingSavingPage::pageWillUnload(controller);
    progressTimer_.stop();
}

}  // namespace lumetra
