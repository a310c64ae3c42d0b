// Page 400: what to do with the chosen hardware (add or edit profiles, change the password, choose
// the destination folder). Actions on the adapter go through the connection check (200) when no
// authenticated camera is held. Page 410 reads every profile of the adapter, one index at a time,
// then opens the profile list (700), or for an imported file the name page (800) or, when the
// adapter is full, the result page.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "LMPageActionResultHolder.h"
#include "LMPageViewController.h"

namespace orvel::ui {
class Matrix;
class ProgressIndicator;
class TextField;
}  // namespace orvel::ui

namespace lumetra {

// What Next does for an action of page 400.
struct ActionTarget {
    std::optional<int> actionPage;       // none for an unknown action
    std::optional<std::string> helpKey;  // none: the help text stays
    bool needsAdapter = false;           // through the connection check when not connected
};
// `allProfilesLoaded`: a camera is open, the responder configuration is held and the controller
// holds as many profiles as the adapter reports.
ActionTarget actionTarget(int tag, bool allProfilesLoaded);

class SelectActionViewController : public LMPageViewController {
public:
    static constexpr int kIdentifier = 400;
    static constexpr int kPrinterActionTag = 3;

    SelectActionViewController();
    std::string className() const override { return "SelectActionViewController"; }
    int identifier() const override { return kIdentifier; }

    void pageDidLoad(LMMainWindowController& controller) override;
    bool keepsTestament() const override { return true; }
    orvel::ui::PropertyValue testament() override;
    void setTestament(const orvel::ui::PropertyValue* kept) override;

    // The printer row goes on every load; the matrix keeps its top edge.
    static void removeUnnecessaryActions(orvel::ui::Matrix& matrix);
    void selectActionWithTag(int tag);
    const std::string& help() const { return help_; }
    void setHelp(std::string text) { changeMember("help", help_, std::move(text)); }

    std::map<std::string, Outlet> outlets() override;
    std::map<std::string, orvel::ui::Action> actions() override;

private:
    std::shared_ptr<orvel::ui::Matrix> actions_;
    std::shared_ptr<orvel::ui::TextField> explanationLabel_;
    std::shared_ptr<orvel::ui::TextField> helpLabel_;
    std::string help_;
};

class LoadingProfilesViewController : public LMPageViewController, public LMPageActionResultHolder {
public:
    static constexpr int kIdentifier = 410;
    static constexpr int kSelectProfilePage = 700;
    static constexpr int kProfileNamePage = 800;
    static constexpr int kResultPage = 1500;

    LoadingProfilesViewController() : LMPageViewController("LoadingProfiles") {}
    ~LoadingProfilesViewController() override;
    std::string className() const override { return "LoadingProfilesViewController"; }
    int identifier() const override { return kIdentifier; }

    void pageDidLoad(LMMainWindowController& controller) override;
    void pageWillUnload(LMMainWindowController& controller) override;

    // Reached by the result page only when an imported profile finds no free place.
    bool succeeded() const override { return false; }
    std::string statusExplanation() const override;
    std::map<std::string, Outlet> outlets() override;

private:
    void controllerDidSetProfileMode();
    void controllerDidReadProfile(int index);

    std::shared_ptr<orvel::ui::TextField> loadingProfilesLabel_;
    std::shared_ptr<orvel::ui::ProgressIndicator> loadingProfilesProgressBar_;
};

}  // namespace lumetra
