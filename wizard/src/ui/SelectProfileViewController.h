// Page 700: the adapter's connection profiles and a row to add one. The user picks the profile to
// edit (or the add-new row) and goes on to the profile name page, or deletes a profile on the spot.
#pragma once

#include <memory>
#include <optional>

#include "AdapterSequences.h"
#include "LMPageViewController.h"
#include "PageIdentifiers.h"
#include "ProfileSelection.h"
#include "orvel/ui/table_view.h"

namespace orvel::ui {
class Button;
class TextField;
}  // namespace orvel::ui

namespace lumetra {

class SelectProfileViewController : public LMPageViewController,
                                    public orvel::ui::TableDataSource,
                                    public orvel::ui::TableDelegate {
public:
    static constexpr int kIdentifier = pages::kSelectProfile;
    SelectProfileViewController();
    ~SelectProfileViewController() override;
    std::string className() const override { return "SelectProfileViewController"; }
    int identifier() const override { return kIdentifier; }

    void pageWillLoad(LMMainWindowController& controller) override;
    void pageDidLoad(LMMainWindowController& controller) override;
    void pageWillUnload(LMMainWindowController& controller) override;
    std::map<std::string, Outlet> outlets() override;
    std::map<std::string, orvel::ui::Action> actions() override;

    const std::vector<ProfileRow>& rows() const { return rows_; }
    const std::string& message() const { return message_; }
    bool canDelete() const { return canDelete_; }

    std::size_t numberOfRows(const orvel::ui::TableView&) const override { return rows_.size(); }
    orvel::ui::PropertyValue objectValue(const orvel::ui::TableView&, const orvel::ui::TableColumn&,
                                         std::size_t row) const override;
    void selectionDidChange(orvel::ui::TableView& table) override;

    // Asks, then deletes the selected profile by its index (setting the profile mode first).
    void deleteProfileButtonClicked();

private:
    void reloadRows();
    void applySelectionRules();
    const ProfileRow* selectedRow() const;
    void setMessage(std::string text) { changeMember("message", message_, std::move(text)); }
    void setCanDelete(bool on) { changeMember("canDelete", canDelete_, on); }
    void controllerDidDeleteProfile(bool accepted, std::optional<int> index);

    std::shared_ptr<orvel::ui::TextField> currentProfileLabel_;
    std::shared_ptr<orvel::ui::Button> deleteProfileButton_;
    std::shared_ptr<orvel::ui::TableView> table_;
    std::vector<ProfileRow> rows_;
    std::string message_;
    bool canDelete_ = false;
    std::optional<int> deleting_;  // the index whose deletion is under way
    std::unique_ptr<AdapterSequences> sequences_;
};

}  // namespace lumetra
