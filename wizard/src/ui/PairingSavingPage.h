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
    // Once the adapter has stored the profile: registers the adapter with the enumeration daemon
    // and completes the pairing; the adapter's answer to that leads to `endPage`.
    void finishOnceStored(int endPage);
    // Tells the adapter that the pairing failed.
    void fail();
    void markSucceeded() { succeeded_ = true; }

private:
    bool succeeded_ = false;
};

}  // namespace lumetra
