// Page 50, the first page of every run: it finds the camera and asks the adapter which wizard to
// show (pairing 2000, easy setup 2200), else the normal road at page 100.
#pragma once

#include <memory>

#include "AdapterSequences.h"
#include "LMPageViewController.h"
#include "PageIdentifiers.h"

namespace orvel::ui {
class ProgressIndicator;
}

namespace lumetra {

class ConfirmingCameraStatusViewController : public LMPageViewController {
public:
    static constexpr int kIdentifier = pages::kConfirmingCameraStatus;
    ConfirmingCameraStatusViewController() : LMPageViewController("ConfirmingCameraStatus") {}
    std::string className() const override { return "ConfirmingCameraStatusViewController"; }
    int identifier() const override { return kIdentifier; }

    void pageDidLoad(LMMainWindowController& controller) override;
    void pageWillUnload(LMMainWindowController& controller) override;
    std::map<std::string, Outlet> outlets() override;

private:
    std::shared_ptr<orvel::ui::ProgressIndicator> indicator_;
    std::unique_ptr<AdapterSequences> sequences_;
};

}  // namespace lumetra
