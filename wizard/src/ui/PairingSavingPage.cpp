#include "PairingSavingPage.h"

namespace lumetra {

AdapterSequences& PairingSavingPage::sequences() {
    if (!sequences_) sequences_ = std::make_unique<AdapterSequences>(adapter());
    return *sequences_;
}

void PairingSavingPage::pageWillUnload(LMMainWindowController& controller) {
    PairingRoadPage::pageWillUnload(controller);
    sequences_.reset();  // an answer after the page has gone reaches nobody
}

void PairingSavingPage::willCancel() {
    succeeded_ = false;
    if (sequences_) sequences_->stop();
}

void PairingSavingPage::endOnCompletion(int endPage) {
    observeCompletion([endPage](bool) { forwardTo(endPage); });
}

void PairingSavingPage::completeOnceStored(bool stored) {
    if (cancelled()) return;
    if (!stored) return fail();
    succeeded_ = true;
    // The completion's answer may end this page: nothing here is touched after it.
    sequences().completeStoredPairing();
}

void PairingSavingPage::fail() {
    succeeded_ = false;
    sequences().failPairing();
}

}  // namespace lumetra
