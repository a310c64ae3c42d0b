// Page 2500, the end of the easy-setup road: whether the page before it succeeded; Next ends the
// application.
#pragma once

#include "LMPageViewController.h"

namespace lumetra {

class PomeloSetupCompleteViewController : public LMPageViewController {
public:
    static constexpr int kIdentifier = 2500;
    PomeloSetupCompleteViewController() : LMPageViewController("PomeloSetupComplete") {}
    std::string className() const override { return "PomeloSetupCompleteViewController"; }
    int identifier() const override { return kIdentifier; }

    void pageWillLoad(LMMainWindowController& controller) override;
    bool shouldLeaveToNextPage(int identifier) override;
};

}  // namespace lumetra
