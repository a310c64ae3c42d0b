#include "PairingSavingPage.h"

#include "Adapter/AdapterController.h"

namespace lumetra {

void PairingSavingPage::finishOnceStored(int endPage) {
    observe(signals::kEditProfile, [this](bool ok) {
        if (cancelled()) return;  // a pairing the adapter was told had failed is never stored
        if (!ok) return fail();
        auto& session = adapter();
        session.registerPairedAdapter();  // the daemon's answer does not change the outcome
        succeeded_ = true;
        session.completePairing(true);
    });
    observeCompletion([endPage](bool) { forwardTo(endPage); });
}

void PairingSavingPage::fail() {
    succeeded_ = false;
    adapter().completePairing(false);
}

}  // namespace lumetra
