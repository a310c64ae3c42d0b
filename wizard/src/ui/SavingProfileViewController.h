// Page 1410: stores the edit profile on the adapter (added, or replacing the edited one) while a
// bar moves, registers the adapter with the daemon after a success and moves on to the result page.
#pragma once

#include <memory>
#include <string>

#include "AdapterSequences.h"
#include "LMPageActionResultHolder.h"
#include "LMPageViewController.h"
#include "PageIdentifiers.h"
#include "orvel/run_loop.h"

namespace orvel::ui {
class ProgressIndicator;
}

namespace lumetra {

class SavingProfileViewController : public LMPageViewController, public LMPageActionResultHolder {
public:
    static constexpr int kIdentifier = pages::kSavingProfile;
    SavingProfileViewController();
    ~SavingProfileViewController() override;
    std::string className() const override { return "SavingProfileViewController"; }
    int identifier() const override { return kIdentifier; }

    void pageDidLoad(LMMainWindowController& controller) override;
    void pageWillUnload(LMMainWindowController& controller) override;
    void pageDidUnload(LMMainWindowController& controller) override;
    std::map<std::string, Outlet> outlets() override;

    bool succeeded() const override { return succeeded_; }
    std::string statusExplanation() const override { return statusExplanation_; }
    const std::string& targetProfileName() const { return targetProfileName_; }
    const std::shared_ptr<orvel::Timer>& maintenanceTimer() const { return maintenanceTimer_; }
    // Replaces the progress timer; the old one stops.
    void setMaintenanceTimer(std::shared_ptr<orvel::Timer> timer);

    // One step of the bar: a full bar starts again from its minimum, it moves by 5, and once full
    // it rests 0.25 s (on the timer's clock) before the timer fires again.
    static void periodicalWaiting(orvel::ui::ProgressIndicator& bar, orvel::Timer& timer,
                                  const orvel::Clock& clock);

private:
    void controllerDidStore(const ProfileStore& store);

    std::shared_ptr<orvel::ui::ProgressIndicator> pleaseWaitIndicator_;
    std::shared_ptr<orvel::Timer> maintenanceTimer_;
    std::string targetProfileName_;
    bool succeeded_ = false;
    std::string statusExplanation_;
    std::unique_ptr<AdapterSequences> sequences_;
};

}  // namespace lumetra
