// The base of the two pages that end the pairing and easy-setup roads by storing the paired
// profile (2050 and 2400): the end they share once the adapter has the profile, or has been told
// that the pairing failed.
#pragma once

#include "LMPageActionResultHolder.h"
#include "PairingRoadPage.h"

namespace lumetra {

class PairingSavingPage : public PairingRoadPage, public LMPageActionResultHolder {
public:
    using PairingRoadPage::PairingRoadPage;

    bool succeeded() const override { return succeeded_; }

protected:
    void willCancel() override { succeeded_ = false; }
    // The adapter's answer to the completion leads to `endPage`.
    void endOnCompletion(int endPage);
    // The end of a paired store (AdapterSequences): once the adapter has stored the profile, the
    // adapter is registered with the enumeration daemon and the pairing completed.
    void completeOnceStored(bool stored);
    // Tells the adapter that the pairing failed.
    void fail();

private:
    bool succeeded_ = false;
};

}  // namespace lumetra
