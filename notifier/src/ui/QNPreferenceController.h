// The notifier's preferences panel: schedule, firmware notices and display language, shown
// modally; its values reach the settings only on OK.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "QNApplication.h"
#include "orvel/ui/box.h"
#include "orvel/ui/button.h"
#include "orvel/ui/interface_file.h"
#include "orvel/ui/pop_up_button.h"
#include "orvel/ui/tab_view.h"
#include "orvel/ui/table_view.h"
#include "orvel/ui/text_field.h"
#include "orvel/ui/window.h"

namespace qn {

// Joins one modal window to the application by playing four parts at once: owner of the interface
// file, delegate of a tab view, and both data source and delegate of a table. The owner part hands
// out outlets and actions by name, while the table part answers for cells by column and row.
// Private methods are split by tab and by the schedule sheet, with a separate input check and a
// separate save step. Controls are held in shared pointers that start out null, so code must not
// touch them before the interface has been loaded.
class QNPreferenceController : public orvel::ui::InterfaceOwner,
                               public orvel::ui::TabViewDelegate,
                               public orvel::ui::TableDataSource,
                               public orvel::ui::TableDelegate {
public:
    // Only a reference to the application is kept, so the application must outlive this
    // controller.
    explicit QNPreferenceController(QNApplication& application);

    // Opens the panel on the tab of that identifier (any other text: the tab used last) and
    // returns when it closed. Nothing when it is already open or its interface file is missing.
    void runPreferencesPanelModal(std::string_view tabIdentifier);
    // The panel, loaded on first use; null when its interface file cannot be loaded.
    orvel::ui::Window* preferencesMainPanel();
    // Lends the sheet without giving up ownership; the result is null as long as no sheet has been
    // set.
    orvel::ui::Window* scheduleDetailsPanel() const { return scheduleDetailsPanel_.get(); }

    // The keys are plain text, so the compiler cannot catch a name that disagrees with the
    // interface file; the same holds for the action names.
    std::map<std::string, Outlet> outlets() override;
    std::map<std::string, orvel::ui::Action> actions() override;

    bool shouldSelectItem(orvel::ui::TabView& tabs, orvel::ui::TabViewItem& item) override;
    std::size_t numberOfRows(const orvel::ui::TableView&) const override;
    orvel::ui::PropertyValue objectValue(const orvel::ui::TableView&, const orvel::ui::TableColumn&,
                                         std::size_t row) const override;
    // Takes a cell's new value from the table. Unlike numberOfRows and objectValue it is not
    // const, so it may change the controller's state.
    void setObjectValue(orvel::ui::TableView&, const orvel::ui::PropertyValue& value,
                        const orvel::ui::TableColumn&, std::size_t row) override;
    void willDisplayCell(orvel::ui::TableView&, orvel::ui::Cell& cell, const orvel::ui::TableColumn&,
                         std::size_t row) override;

private:
    void OKPreferencesPanel();
    void cancelPreferencesPanel();
    void updateScheduleAutoConnectBox();
    void runScheduleDetailsPanel();
    void endScheduleDetailsPanel(int response);
    void updateScheduleDetails();
    void updateFirmwareEnable();

    void setupMainPanel(std::string_view tabIdentifier);
    void setupScheduleTab();
    void setupMainPanel_scheduleDetailsSheet();
    void setupFirmwareTab();
    void setupDisplayTab();
    bool checkFirmwareInput();
    void saveMainPanelValuesToPreferences();
    void fitButtonPair(orvel::ui::Button& ok, orvel::ui::Button& cancel);
    std::string text(std::string_view key);
    std::vector<std::string> selectableLanguages();

    QNApplication& application_;
    double minimumButtonWidth_ = 100;
    // Kept apart from the panel pointer because a null panel alone cannot tell a load not yet
    // tried from one that failed.
    bool loadTried_ = false;

    // Ownership is shared, so a window or control can outlive the controller while another holder
    // remains.
    std::shared_ptr<orvel::ui::Window> preferencesMainPanel_;
    std::shared_ptr<orvel::ui::TabView> mainPanelTabView_;
    std::shared_ptr<orvel::ui::Button> mainPanelOKButton_, mainPanelCancelButton_;
    std::shared_ptr<orvel::ui::TextField> scheduleDescriptionTextField_;
    std::shared_ptr<orvel::ui::Button> scheduleAutoConnect_enableCheckbox_;
    std::shared_ptr<orvel::ui::Box> scheduleAutoConnect_box_;
    std::shared_ptr<orvel::ui::TextField> scheduleAutoConnect_intervalTitleTextField_;
    std::shared_ptr<orvel::ui::PopUpButton> scheduleAutoConnect_intervalSelectPopUpButton_;
    std::shared_ptr<orvel::ui::Button> scheduleAutoConnect_showDetailsButton_;
    // A second window with its own OK and Cancel buttons, apart from the main panel's pair.
    std::shared_ptr<orvel::ui::Window> scheduleDetailsPanel_;
    std::shared_ptr<orvel::ui::TextField> scheduleDetailsTitleTextField_,
        scheduleDetailsDescriptionTextField_;
    std::shared_ptr<orvel::ui::Button> scheduleDetails_afterLoginEnableCheckbox_;
    std::shared_ptr<orvel::ui::PopUpButton> scheduleDetails_afterLoginTimeSelectPopUpButton_;
    std::shared_ptr<orvel::ui::Button> scheduleDetails_afterAppLaunchedEnableCheckbox_;
    std::shared_ptr<orvel::ui::PopUpButton> scheduleDetails_afterAppLaunchedTimeSelectPopUpButton_;
    std::shared_ptr<orvel::ui::Button> scheduleDetailsOKButton_, scheduleDetailsCancelButton_;
    std::shared_ptr<orvel::ui::Button> firmware_enableCheckbox_;
    std::shared_ptr<orvel::ui::TextField> firmware_categoryTitleTextField_;
    std::shared_ptr<orvel::ui::TableView> firmware_categorySelectTableView_;
    std::shared_ptr<orvel::ui::Box> firmware_box_;
    std::shared_ptr<orvel::ui::TextField> firmware_categoryDisplaysTitleTextField_;
    std::shared_ptr<orvel::ui::PopUpButton> firmware_categoryDisplaysSelectPopUpButton_;
    std::shared_ptr<orvel::ui::TextField> displayDescriptionTextField_, displayLanguageTitleTextField_;
    std::shared_ptr<orvel::ui::PopUpButton> displayLanguageSelectPopUpButton_;
    std::shared_ptr<orvel::ui::TextField> displayAttentionTextField_;

    orvel::Value::Array firmwareCategoryArray_;
    bool firmwareIsEnabled_ = false;
    bool firmwareDidChange_ = false;
    // Until overwritten, the after-login choice is on with tag 30 and the after-launch choice is
    // off with tag 0. Each flag is separate from its tag, so a choice can be switched off without
    // losing its time.
    bool afterLoginEnabled_ = true;
    std::int64_t afterLoginTag_ = 30;
    bool afterAppLaunchedEnabled_ = false;
    std::int64_t afterAppLaunchedTag_ = 0;
    // The schedule sheet's pop-up column, pop-up width and content width as the interface file gives them.
    double scheduleDetailsPopUpX_ = 0;
    double scheduleDetailsPopUpWidth_ = 0;
    // All three measurements start at 0, which is no real layout, so they have to be filled from
    // loaded controls before any arithmetic relies on them.
    double scheduleDetailsWidth_ = 0;
    double popupLabelInBoxBottom_ = 0;
    double popupAndLabelBetweenSpace_ = 0;
};

}  // namespace qn
