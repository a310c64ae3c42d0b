#include "PairingSavingPage.h"

namespace lumetra {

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
