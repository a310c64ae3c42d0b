// Page 2500, the end of the easy-setup road: whether the page before it succeeded, and what that
// means for the person (the network joined and the adapter paired, or not); Next ends the
// application.
#pragma once

#include "LMPageViewController.h"
#include "PageIdentifiers.h"

namespace lumetra {

class PomeloSetupCompleteViewController : public LMPageViewController {
public:
    static constexpr int kIdentifier = pages::kEasySetupComplete;
    PomeloSetupCompleteViewController() : LMPageViewController("PomeloSetupComplete") {}
    std::string className() const override { return "PomeloSetupCompleteViewController"; }
    int identifier() const override { return kIdentifier; }

    void pageWillLoad(LMMainWindowController& controller) override;
    void pageDidLoad(LMMainWindowController& controller) override;
    // Nothing entered is lost here: Return may cancel.
    bool returnMayCancel() const override { return true; }
    bool shouldLeaveToNextPage(int identifier) override;
    // The text of the result line (tag 1001).
    static constexpr int kResultTag = 1001;

private:
    bool succeeded_ = false;
};

}  // namespace lumetra
