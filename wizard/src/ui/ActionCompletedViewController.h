// Page 1500, the result page of every task of the normal road: it shows whether the task
// succeeded with the explanation its page prepared, offers to close the wizard or start again at
// the hardware choice (150), and after a saved profile offers to export it to a file.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "AdapterSequences.h"
#include "LMPageViewController.h"
#include "PageIdentifiers.h"
#include "ResultPageRules.h"
#include "orvel/liveness.h"
#include "orvel/ui/property_value.h"

namespace orvel::ui {
class Matrix;
class SavePanel;
class TextField;
}  // namespace orvel::ui

namespace lumetra {

class ActionCompletedViewController : public LMPageViewController {
public:
    static constexpr int kIdentifier = pages::kResult;
    // Tags of the action cells.
    static constexpr int kCloseWizardTag = kCloseWizardAction;
    static constexpr int kContinueWizardTag = kContinueWizardAction;
    // The window's explanation text, which this page colours.
    static constexpr int kWindowExplanationTag = 301;

    ActionCompletedViewController();
    ~ActionCompletedViewController() override;
    std::string className() const override { return "ActionCompletedViewController"; }
    int identifier() const override { return kIdentifier; }

    // Throws orvel::ui::NamedException (kPageViewChangeException) when the page shown before holds
    // no result.
    void pageWillLoad(LMMainWindowController& controller) override;
    // Nothing entered is lost here: Return may cancel.
    bool returnMayCancel() const override { return true; }
    void pageDidLoad(LMMainWindowController& controller) override;
    void pageWillUnload(LMMainWindowController& controller) override;
    // Runs the chosen action and stays: closing ends the wizard, continuing releases the camera
    // and moves to page 150 once it is released.
    bool shouldLeaveToNextPage(int identifier) override;

    bool keepsTestament() const override { return true; }
    orvel::ui::PropertyValue testament() override;
    void setTestament(const orvel::ui::PropertyValue* kept) override;

    bool canSaveProfile() const { return canSaveProfile_; }
    bool enableSaving() const { return enableSaving_; }
    const std::optional<std::string>& savingProfileName() const { return savingProfileName_; }
    void setSavingProfileName(std::optional<std::string> name);
    orvel::ui::Color explanationColor() const { return explanationColor_; }

    // The export: a save panel as a sheet of the wizard window, then the profile written there.
    void showProfileSavingPanel();
    void savePanelDidEnd(orvel::ui::SavePanel& panel, int returnCode);

    std::map<std::string, Outlet> outlets() override;
    std::map<std::string, orvel::ui::Action> actions() override;

private:
    void cameraDidRelease();
    void setExplanationColor(orvel::ui::Color color) {
        changeMember("explanationColor", explanationColor_, color);
    }

    std::shared_ptr<orvel::ui::Matrix> actions_;
    bool canSaveProfile_ = false;
    bool enableSaving_ = false;
    std::optional<std::string> savingProfileName_;
    orvel::ui::Color explanationColor_ = orvel::ui::Color::black();
    // The window's explanation while it takes this page's colour, and its colour before.
    orvel::ui::TextField* windowExplanation_ = nullptr;
    orvel::ui::Color windowExplanationColor_ = orvel::ui::Color::black();
    std::unique_ptr<AdapterSequences> sequences_;
    // A completion that outlives the page does not run.
    orvel::Liveness liveness_;
};

}  // namespace lumetra
