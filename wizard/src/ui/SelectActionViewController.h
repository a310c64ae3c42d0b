// Page 400: what to do with the chosen hardware (add or edit profiles, change the password, choose
// the destination folder). Actions on the adapter go through the connection check (200) when no
// authenticated camera is held. Page 410 reads every profile of the adapter, one index at a time,
// then opens the profile list (700), or for an imported file the name page (800) or, when the
// adapter is full, the result page.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ActionRoute.h"
#include "AdapterSequences.h"
#include "LMPageActionResultHolder.h"
#include "LMPageViewController.h"
#include "PageIdentifiers.h"

namespace orvel::ui {
class Matrix;
class ProgressIndicator;
class TextField;
}  // namespace orvel::ui

namespace lumetra {

class SelectActionViewController : public LMPageViewController {
public:
    static constexpr int kIdentifier = pages::kSelectAction;
    static constexpr int kPrinterActionTag = lumetra::kPrinterActionTag;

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
    static constexpr int kIdentifier = pages::kLoadingProfiles;

    LoadingProfilesViewController() : LMPageViewController("LoadingProfiles") {}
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
    void takeStep(const LoadingStep& step);
    bool imported() const;

    std::shared_ptr<orvel::ui::TextField> loadingProfilesLabel_;
    std::shared_ptr<orvel::ui::ProgressIndicator> loadingProfilesProgressBar_;
    std::unique_ptr<AdapterSequences> sequences_;
};

}  // namespace lumetra
