// The preferences panel: set up from the settings at every opening, checked on OK and when the
// firmware page is left, written back and saved on OK.
#include "QNPreferenceController.h"

#include "QNAppKitExtend.h"

#include <algorithm>
#include <cstdio>

#include "QNPreferenceKeys.h"
#include "QNPreferenceRules.h"
#include "Quillon/QNFoundationExtend.h"
#include "orvel/log.h"
#include "orvel/notification_center.h"
#include "orvel/ui/alert.h"
#include "orvel/ui/application.h"

namespace qn {
namespace {

using orvel::Value;
using orvel::ui::Application;
using orvel::ui::Rect;

// Beginnings of the localization keys for the two delay pop-ups; the tag of each item supplies the
// rest of the choice.
constexpr std::string_view kAfterLoginMenuPrefix = "IDS_Conf_Sched_Info_AfterLogin_PDMenu";
constexpr std::string_view kAfterAppMenuPrefix = "IDS_Conf_Sched_Info_AfterApp_PDMenu";
// Used both to fill the pop-up and to detect a change on saving. The two places must agree, or a
// missing setting would count as changed though the user touched nothing.
constexpr std::int64_t kDefaultFirmwareCategoryCount = 5;

// A wrapping label takes the height of its text with its top edge kept; the change in height.
double FitHeightKeepingTop(orvel::ui::TextField& field) {
    // Taken before heightToFit alters the frame. A text growing from 34 to 51 points returns 17,
    // and the caller moves the views below down by that much; a shorter text gives a negative
    // result and moves them up.
    const double before = field.frame().height();
    heightToFit(field);
    return field.frame().height() - before;
}

// Wide enough for its widest item, so that no choice is cut.
void FitToWidestItem(orvel::ui::PopUpButton& popUp) {
    // sizeToFit measures the selected item, so each item is selected in turn and the user's choice
    // is put back afterwards. With items 80, 120 and 95 wide the pop-up ends 120 wide. An empty
    // pop-up leaves widest at 0 and keeps its width.
    const int chosen = popUp.indexOfSelectedItem();
    double widest = 0;
    for (std::size_t i = 0; i < popUp.numberOfItems(); ++i) {
        popUp.selectItemAt(static_cast<int>(i));
        popUp.sizeToFit();
        widest = std::max(widest, popUp.frame().width());
    }
    popUp.selectItemAt(chosen);
    if (widest > 0) popUp.setFrameSize({widest, popUp.frame().height()});
}

// The item whose tag is `tag` (the first one when none has it) is selected.
void SelectTag(orvel::ui::PopUpButton& popUp, std::int64_t tag) {
    // The fallback covers a stored value that the menu doesn't offer, so that the pop-up still
    // shows a choice.
    if (!popUp.selectItemWithTag(static_cast<int>(tag))) popUp.selectItemAt(0);
}

// The tag, not the position, is what the settings store, so items may be reordered in the
// interface file without changing their meaning. No selection gives 0.
std::int64_t SelectedTag(const orvel::ui::PopUpButton& popUp) {
    const orvel::ui::MenuItem* item = popUp.selectedItem();
    return item != nullptr ? item->tag() : 0;
}

}  // namespace

// Reads the minimum button width from the constants. If the list or the entry is missing, or the
// value isn't a number, the member keeps its initial value.
QNPreferenceController::QNPreferenceController(QNApplication& application) : application_(application) {
    const Value::Dictionary* constants =
        application_.resources().dictionaryForConstantResource(QNResource_Preferences);
    if (constants != nullptr) {
        if (const auto found = constants->find("ButtonMinimumWidth"); found != constants->end()) {
            // A boolean is passed over before a number is asked for, so that it can't end up as a
            // width.
            if (found->second.asBool() == nullptr) {
                if (const auto width = found->second.toDouble()) minimumButtonWidth_ = *width;
            }
        }
    }
}

// The names must match those in the interface file. The setup methods dereference these members
// without testing them, so the file has to connect the controls they use.
std::map<std::string, QNPreferenceController::Outlet> QNPreferenceController::outlets() {
    using orvel::ui::outletInto;
    return {
        {"preferencesMainPanel", outletInto(preferencesMainPanel_)},
        {"mainPanelTabView", outletInto(mainPanelTabView_)},
        {"mainPanelOKButton", outletInto(mainPanelOKButton_)},
        {"mainPanelCancelButton", outletInto(mainPanelCancelButton_)},
        {"scheduleDescriptionTextField", outletInto(scheduleDescriptionTextField_)},
        {"scheduleAutoConnect_enableCheckbox", outletInto(scheduleAutoConnect_enableCheckbox_)},
        {"scheduleAutoConnect_box", outletInto(scheduleAutoConnect_box_)},
        {"scheduleAutoConnect_intervalTitleTextField",
         outletInto(scheduleAutoConnect_intervalTitleTextField_)},
        {"scheduleAutoConnect_intervalSelectPopUpButton",
         outletInto(scheduleAutoConnect_intervalSelectPopUpButton_)},
        {"scheduleAutoConnect_showDetailsButton", outletInto(scheduleAutoConnect_showDetailsButton_)},
        {"scheduleDetailsPanel", outletInto(scheduleDetailsPanel_)},
        {"scheduleDetailsTitleTextField", outletInto(scheduleDetailsTitleTextField_)},
        {"scheduleDetailsDescriptionTextField", outletInto(scheduleDetailsDescriptionTextField_)},
        {"scheduleDetails_afterLoginEnableCheckbox", outletInto(scheduleDetails_afterLoginEnableCheckbox_)},
        {"scheduleDetails_afterLoginTimeSelectPopUpButton",
         outletInto(scheduleDetails_afterLoginTimeSelectPopUpButton_)},
        {"scheduleDetails_afterAppLaunchedEnableCheckbox",
         outletInto(scheduleDetails_afterAppLaunchedEnableCheckbox_)},
        {"scheduleDetails_afterAppLaunchedTimeSelectPopUpButton",
         outletInto(scheduleDetails_afterAppLaunchedTimeSelectPopUpButton_)},
        {"scheduleDetailsOKButton", outletInto(scheduleDetailsOKButton_)},
        {"scheduleDetailsCancelButton", outletInto(scheduleDetailsCancelButton_)},
        {"firmware_enableCheckbox", outletInto(firmware_enableCheckbox_)},
        {"firmware_categoryTitleTextField", outletInto(firmware_categoryTitleTextField_)},
        {"firmware_categorySelectTableView", outletInto(firmware_categorySelectTableView_)},
        {"firmware_box", outletInto(firmware_box_)},
        {"firmware_categoryDisplaysTitleTextField", outletInto(firmware_categoryDisplaysTitleTextField_)},
        {"firmware_categoryDisplaysSelectPopUpButton",
         outletInto(firmware_categoryDisplaysSelectPopUpButton_)},
        {"displayDescriptionTextField", outletInto(displayDescriptionTextField_)},
        {"displayLanguageTitleTextField", outletInto(displayLanguageTitleTextField_)},
        {"displayLanguageSelectPopUpButton", outletInto(displayLanguageSelectPopUpButton_)},
        {"displayAttentionTextField", outletInto(displayAttentionTextField_)},
    };
}

// The two buttons of the details sheet differ only in the response they pass on: 1 accepts the
// sheet's values, 0 drops them.
std::map<std::string, orvel::ui::Action> QNPreferenceController::actions() {
    return {
        {"OKPreferencesPanel:", [this](orvel::ui::Object&) { OKPreferencesPanel(); }},
        {"cancelPreferencesPanel:", [this](orvel::ui::Object&) { cancelPreferencesPanel(); }},
        {"updateScheduleAutoConnectBox:", [this](orvel::ui::Object&) { updateScheduleAutoConnectBox(); }},
        {"runScheduleDetailsPanel:", [this](orvel::ui::Object&) { runScheduleDetailsPanel(); }},
        {"OKScheduleDetailsPanel:", [this](orvel::ui::Object&) { endScheduleDetailsPanel(1); }},
        {"cancelScheduleDetailsPanel:", [this](orvel::ui::Object&) { endScheduleDetailsPanel(0); }},
        {"updateScheduleDetails:", [this](orvel::ui::Object&) { updateScheduleDetails(); }},
        {"updateFirmwareEnable:", [this](orvel::ui::Object&) { updateFirmwareEnable(); }},
    };
}

// Loads the interface file on the first call and hands out the same panel afterwards. Returns null
// when loading failed, and callers must expect that.
orvel::ui::Window* QNPreferenceController::preferencesMainPanel() {
    if (preferencesMainPanel_ || loadTried_) return preferencesMainPanel_.get();
    // Set before the attempt, so that a failed load is logged once and not tried again at every
    // opening.
    loadTried_ = true;
    const auto loaded = orvel::ui::loadInterfaceNamed(application_.resources().bundle(), "Preferences", this);
    if (!loaded) {
        orvel::logLine(orvel::LogLevel::Error, "<!> failed to load nib: Preferences");
        orvel::logLine(orvel::LogLevel::Debug, loaded.error);
        return nullptr;
    }
    auto check = std::make_shared<orvel::ui::Cell>();
    check->setButtonType(orvel::ui::ButtonType::CheckBox);
    // The category table shows check boxes: its first column gets this cell, which objectValue and
    // willDisplayCell supply with state and title. The table needs at least one column in the
    // interface file.
    firmware_categorySelectTableView_->tableColumns().front()->setDataCell(check);
    // The label's height above the box bottom and its distance to the pop-up are taken while the
    // layout is still the file's own. setupFirmwareTab moves both controls, so measuring there
    // would pick up an earlier layout.
    popupLabelInBoxBottom_ = firmware_categoryDisplaysTitleTextField_->frame().y();
    popupAndLabelBetweenSpace_ = firmware_categoryDisplaysSelectPopUpButton_->frame().x() -
                                 firmware_categoryDisplaysTitleTextField_->frame().maxX();
    return preferencesMainPanel_.get();
}

// The application takes a pointer to a string, so the view is copied into one that lives through
// the call.
std::string QNPreferenceController::text(std::string_view key) {
    const std::string name(key);
    return application_.localizedStringForKey(&name);
}

// Runs the whole dialog and returns when it is closed. Does nothing when the panel can't be loaded
// or is already on screen, so a second request neither resets the user's edits nor nests another
// modal loop.
void QNPreferenceController::runPreferencesPanelModal(std::string_view tabIdentifier) {
    orvel::ui::Window* panel = preferencesMainPanel();
    if (panel == nullptr || panel->isVisible()) return;
    // Comes before center, because the controls are filled and laid out here.
    setupMainPanel(tabIdentifier);
    panel->center();
    Application& app = Application::shared();
    app.activate();
    const int response = app.runModalForWindow(*panel);
    panel->orderOut();
    // Only response 1, passed by OKPreferencesPanel, writes the settings. After Cancel the edits
    // stay in the controls and working members until the next opening overwrites them.
    if (response == 1) saveMainPanelValuesToPreferences();
    // The selected tab is remembered after Cancel as well, so the next opening without a valid tab
    // identifier returns to it.
    if (const orvel::ui::TabViewItem* selected = mainPanelTabView_->selectedItem()) {
        application_.preferences().insert_or_assign(std::string(QNPref_LastSelectedTabIndex),
                                                    Value(selected->identifier()));
    }
    // Posted last, when the new settings are already in the preferences for observers to read. The
    // response is tested too, because firmwareDidChange_ is reset only on saving and may still
    // hold the result of an earlier opening.
    if (response == 1 && firmwareDidChange_) {
        QNPreferenceFirmwareDidChangeNotification.post(orvel::NotificationCenter::defaultCenter(), this);
    }
}

// Copies the settings into working members first, then fills the tabs, which read those members.
// The tabs must not be set up before the category list and the schedule values are in place.
void QNPreferenceController::setupMainPanel(std::string_view tabIdentifier) {
    Value::Dictionary& preferences = application_.preferences();
    // The table edits this copy, so the stored list stays untouched until OK. Entries that aren't
    // dictionaries are left out, since the table looks up a name and a display flag in each.
    firmwareCategoryArray_.clear();
    if (const auto found = preferences.find(QNPref_FirmwareCategoryList);
        found != preferences.end() && found->second.asArray() != nullptr) {
        for (const Value& category : *found->second.asArray()) {
            if (category.asDictionary() != nullptr) firmwareCategoryArray_.push_back(category);
        }
    }
    // Stable, so that categories the comparison ranks equal keep their stored order.
    std::stable_sort(
        firmwareCategoryArray_.begin(), firmwareCategoryArray_.end(), [this](const Value& a, const Value& b) {
            return QNPreferenceController_compareFirmwareCategory(a, b, application_.resources()) < 0;
        });
    // The details sheet works on these four members and not on the preferences, because its own OK
    // is still subject to the OK or Cancel of the main panel. Missing settings count as on with 30
    // after login, and off with 0 after an application's launch.
    afterLoginEnabled_ = QNPreferenceBool(preferences, QNPref_InformationAfterLoginEnabled, true);
    afterLoginTag_ = QNPreferenceInteger(preferences, QNPref_InformationAfterLoginInterval, 30);
    afterAppLaunchedEnabled_ =
        QNPreferenceBool(preferences, QNPref_InformationAfterAppLaunchedEnabled, false);
    afterAppLaunchedTag_ = QNPreferenceInteger(preferences, QNPref_InformationAfterAppLaunchedInterval, 0);

    preferencesMainPanel_->setTitle(text("IDS_Conf_Caption"));
    const auto& tabs = mainPanelTabView_->items();
    // A tab's label is chosen by position, so the order of tabs in the interface file must agree
    // with the numbering in QNLocalizeKeyForPreferenceTabItem.
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        tabs[i]->setLabel(text(QNLocalizeKeyForPreferenceTabItem(static_cast<std::int64_t>(i))));
    }
    setupScheduleTab();
    setupFirmwareTab();
    setupDisplayTab();

    // A recognized identifier from the caller wins; otherwise the tab remembered from the last
    // time is used. If neither names a tab of this view, the index is negative and the current
    // selection stays.
    std::string wanted(tabIdentifier);
    if (!QNPreferenceController_isPreferenceTabIdentifier(wanted)) {
        const auto last = preferences.find(QNPref_LastSelectedTabIndex);
        wanted =
            last != preferences.end() && last->second.asString() ? *last->second.asString() : std::string();
    }
    if (const int index = mainPanelTabView_->indexOfItemWithIdentifier(wanted); index >= 0)
        mainPanelTabView_->selectItemAt(index);

    mainPanelOKButton_->setTitle(text("IDS_Common_Btn_OK"));
    mainPanelCancelButton_->setTitle(text("IDS_Common_Btn_Cancel"));
    fitButtonPair(*mainPanelOKButton_, *mainPanelCancelButton_);
}

// Gives both buttons one width and keeps the right margin and the gap between them. In a 400 wide
// view with OK at 300 to 380 and Cancel ending at 288, the margin is 20 and the gap 12. If the
// titles need 70 and 100 and the minimum is 90, both become 100 wide, OK moves to 280 and Cancel
// to 168.
void QNPreferenceController::fitButtonPair(orvel::ui::Button& ok, orvel::ui::Button& cancel) {
    const orvel::ui::View* superview = ok.superview();
    const double width = superview != nullptr ? superview->frame().width() : 0;
    // Margin and gap must be measured before the buttons are resized below.
    const double rightMargin = width - ok.frame().maxX();
    const double gap = ok.frame().x() - cancel.frame().maxX();
    sizeToFitForButton(ok);
    sizeToFitForButton(cancel);
    const double common = std::max({minimumButtonWidth_, ok.frame().width(), cancel.frame().width()});
    const Rect okFrame{width - rightMargin - common, ok.frame().y(), common, ok.frame().height()};
    ok.setFrame(okFrame);
    cancel.setFrame({okFrame.x() - gap - common, cancel.frame().y(), common, cancel.frame().height()});
}

// Fills the page in the current language and lays it out again. Distances are measured from the
// present frames, so the method can run at every opening: a text that needs the same height as
// before moves nothing.
void QNPreferenceController::setupScheduleTab() {
    const Value::Dictionary& preferences = application_.preferences();
    scheduleDescriptionTextField_->setStringValue(text("IDS_Conf_Sched_Connect_Description"));
    const double grown = FitHeightKeepingTop(*scheduleDescriptionTextField_);
    // The checkbox and the box move down by the height the description gained, which keeps their
    // distance to it. Here y grows upwards, so down means subtracting.
    for (orvel::ui::View* below : {static_cast<orvel::ui::View*>(scheduleAutoConnect_enableCheckbox_.get()),
                                   static_cast<orvel::ui::View*>(scheduleAutoConnect_box_.get())}) {
        below->setFrameOrigin({below->frame().x(), below->frame().y() - grown});
    }
    scheduleAutoConnect_enableCheckbox_->setTitle(text("IDS_Conf_Sched_Connect_CBox"));
    setChecked(*scheduleAutoConnect_enableCheckbox_,
               QNPreferenceBool(preferences, QNPref_AutoConnectionEnabled, true));

    auto& interval = *scheduleAutoConnect_intervalSelectPopUpButton_;
    // The items come from the interface file; only their titles are set, from each item's tag,
    // which is also the value stored in the settings.
    for (std::size_t i = 0; i < interval.numberOfItems(); ++i) {
        orvel::ui::MenuItem& item = *interval.itemAt(i);
        item.setTitle(text(QNLocalizeKeyForPreferenceAutoConnectInterval(item.tag())));
    }
    SelectTag(interval, QNPreferenceInteger(preferences, QNPref_AutoConnectionInterval, 7));
    auto& label = *scheduleAutoConnect_intervalTitleTextField_;
    // Measured before the label is resized. With the label ending at 120 and the pop-up at 128 the
    // gap is 8; if the translated label ends at 150, the pop-up moves to 158.
    const double labelGap = interval.frame().x() - label.frame().maxX();
    label.setStringValue(text("IDS_Conf_Sched_Connect_Label"));
    label.sizeToFit();
    FitToWidestItem(interval);
    interval.setFrameOrigin({label.frame().maxX() + labelGap, interval.frame().y()});

    auto& details = *scheduleAutoConnect_showDetailsButton_;
    details.setTitle(text("IDS_Conf_Sched_Connect_Timing_Btn"));
    sizeToFitForButton(details);
    if (details.frame().width() < minimumButtonWidth_)
        details.setFrameSize({minimumButtonWidth_, details.frame().height()});
    // Needs the checkbox already set from the preferences, since the enabled state of the other
    // controls is derived from it.
    updateScheduleAutoConnectBox();
    setupMainPanel_scheduleDetailsSheet();
}

// Runs during setup and as the checkbox's action. The label is dimmed through its text color, in
// step with the two controls it belongs to.
void QNPreferenceController::updateScheduleAutoConnectBox() {
    const bool on = isChecked(*scheduleAutoConnect_enableCheckbox_);
    scheduleAutoConnect_intervalSelectPopUpButton_->setEnabled(on);
    scheduleAutoConnect_showDetailsButton_->setEnabled(on);
    setEnabledTextColor(*scheduleAutoConnect_intervalTitleTextField_, on);
}

// Fills the sheet from the working members, not from the preferences. It runs at every opening of
// the main panel and again when the sheet is cancelled, which discards the edits made in it.
void QNPreferenceController::setupMainPanel_scheduleDetailsSheet() {
    scheduleDetailsTitleTextField_->setStringValue(text("IDS_Conf_Sched_Info_Caption"));
    scheduleDetailsPanel_->setTitle(text("IDS_Conf_Sched_Info_Caption"));
    scheduleDetails_afterLoginEnableCheckbox_->setTitle(text("IDS_Conf_Sched_Info_AfterLogin_CBox"));
    scheduleDetails_afterAppLaunchedEnableCheckbox_->setTitle(text("IDS_Conf_Sched_Info_AfterApp_CBox"));
    setChecked(*scheduleDetails_afterLoginEnableCheckbox_, afterLoginEnabled_);
    setChecked(*scheduleDetails_afterAppLaunchedEnableCheckbox_, afterAppLaunchedEnabled_);
    // Each box as wide as its title (the German ones are wider than the interface file's boxes);
    // the pop-ups follow the wider box, and the sheet widens to hold them.
    if (scheduleDetailsWidth_ == 0) {
        // The file's own measures are taken once, with a width of 0 meaning not yet taken. Later
        // runs start from them again, so after a change to a shorter language the sheet can shrink
        // back.
        scheduleDetailsPopUpX_ = scheduleDetails_afterLoginTimeSelectPopUpButton_->frame().x();
        scheduleDetailsPopUpWidth_ = scheduleDetails_afterLoginTimeSelectPopUpButton_->frame().width();
        scheduleDetailsWidth_ = scheduleDetailsPanel_->contentView()->frame().width();
    }
    double popUpX = scheduleDetailsPopUpX_;
    for (orvel::ui::Button* box : {scheduleDetails_afterLoginEnableCheckbox_.get(),
                                   scheduleDetails_afterAppLaunchedEnableCheckbox_.get()}) {
        sizeToFitForButton(*box);
        // Both pop-ups share one left edge, 8 points after the wider box but never left of the
        // file's position. With the file's edge at 180 and boxes ending at 150 and 190, it becomes
        // 198.
        popUpX = std::max(popUpX, box->frame().maxX() + 8);
    }
    // Pairs each pop-up with its key prefix and its saved tag, so that one loop serves both.
    const std::pair<orvel::ui::PopUpButton*, std::pair<std::string_view, std::int64_t>> popUps[] = {
        {scheduleDetails_afterLoginTimeSelectPopUpButton_.get(), {kAfterLoginMenuPrefix, afterLoginTag_}},
        {scheduleDetails_afterAppLaunchedTimeSelectPopUpButton_.get(),
         {kAfterAppMenuPrefix, afterAppLaunchedTag_}},
    };
    for (const auto& [popUp, setting] : popUps) {
        const std::string prefix(setting.first);
        for (std::size_t i = 0; i < popUp->numberOfItems(); ++i) {
            orvel::ui::MenuItem& item = *popUp->itemAt(i);
            item.setTitle(text(QNLocalizeKeyForPreferenceInformationInterval(&prefix, item.tag())));
        }
        SelectTag(*popUp, setting.second);
    }
    // Each pop-up as wide as its widest item, never narrower than the interface file draws it: a
    // longer translation, or texts drawn at a larger scale, would be cut.
    double contentWidth = scheduleDetailsWidth_;
    for (orvel::ui::PopUpButton* popUp : {scheduleDetails_afterLoginTimeSelectPopUpButton_.get(),
                                          scheduleDetails_afterAppLaunchedTimeSelectPopUpButton_.get()}) {
        // FitToWidestItem leaves the height of its last sizeToFit, so the height is kept aside and
        // set again with the width.
        const double height = popUp->frame().height();
        FitToWidestItem(*popUp);
        popUp->setFrameSize({std::max(scheduleDetailsPopUpWidth_, popUp->frame().width()), height});
        popUp->setFrameOrigin({popUpX, popUp->frame().y()});
        // The sheet needs 20 points to the right of the wider pop-up. A pop-up at 198 that is 160
        // wide ends at 358 and asks for 378, which counts only if the file's width is smaller.
        contentWidth = std::max(contentWidth, popUp->frame().maxX() + 20);
    }
    // Needs the two boxes already set above, because it enables the pop-ups and the OK button from
    // their states.
    updateScheduleDetails();

    // The description sits 30 points above the first pop-up, the title above it; the sheet's
    // height follows the title.
    auto& description = *scheduleDetailsDescriptionTextField_;
    description.setStringValue(text("IDS_Conf_Sched_Info_Description"));
    description.sizeToFit();
    // Built from the bottom up. With the pop-up's top at 100 the description starts at 130; 17
    // points high, it ends at 147 and the title starts at 155. A title 20 high ends at 175, and
    // the sheet becomes 191 high.
    const double descriptionY = scheduleDetails_afterLoginTimeSelectPopUpButton_->frame().maxY() + 30;
    description.setFrameOrigin({description.frame().x(), descriptionY});
    auto& title = *scheduleDetailsTitleTextField_;
    title.sizeToFit();
    title.setFrameOrigin({title.frame().x(), description.frame().maxY() + 8});
    scheduleDetailsOKButton_->setTitle(text("IDS_Common_Btn_OK"));
    scheduleDetailsCancelButton_->setTitle(text("IDS_Common_Btn_Cancel"));
    // Works with the sheet's present width; the loop below then shifts both buttons by the coming
    // change. Going from 320 to 360 moves each of them 40 to the right.
    fitButtonPair(*scheduleDetailsOKButton_, *scheduleDetailsCancelButton_);
    // The buttons keep their distance from the right edge as the sheet's width changes.
    const double widen = contentWidth - scheduleDetailsPanel_->contentView()->frame().width();
    for (orvel::ui::Button* button : {scheduleDetailsOKButton_.get(), scheduleDetailsCancelButton_.get()})
        button->setFrameOrigin({button->frame().x() + widen, button->frame().y()});
    scheduleDetailsPanel_->setContentSize({contentWidth, title.frame().maxY() + 16});
}

// The sheet's OK is available only while at least one of the two occasions is checked, so the
// sheet can't be accepted with both off.
void QNPreferenceController::updateScheduleDetails() {
    const bool afterLogin = isChecked(*scheduleDetails_afterLoginEnableCheckbox_);
    const bool afterApp = isChecked(*scheduleDetails_afterAppLaunchedEnableCheckbox_);
    scheduleDetails_afterLoginTimeSelectPopUpButton_->setEnabled(afterLogin);
    scheduleDetails_afterAppLaunchedTimeSelectPopUpButton_->setEnabled(afterApp);
    scheduleDetailsOKButton_->setEnabled(afterLogin || afterApp);
}

// The sheet runs on top of the modal main panel, and the callback gets the response passed to
// endScheduleDetailsPanel. Accepting only updates the working members; the preferences change when
// the main panel is accepted too.
void QNPreferenceController::runScheduleDetailsPanel() {
    Application::shared().beginSheet(scheduleDetailsPanel_, *preferencesMainPanel_, [this](int response) {
        if (response == 1) {
            afterLoginEnabled_ = isChecked(*scheduleDetails_afterLoginEnableCheckbox_);
            afterLoginTag_ = SelectedTag(*scheduleDetails_afterLoginTimeSelectPopUpButton_);
            afterAppLaunchedEnabled_ = isChecked(*scheduleDetails_afterAppLaunchedEnableCheckbox_);
            afterAppLaunchedTag_ = SelectedTag(*scheduleDetails_afterAppLaunchedTimeSelectPopUpButton_);
        } else {
            // Sets the controls back to the working members, so a cancelled edit doesn't show when
            // the sheet is opened again.
            setupMainPanel_scheduleDetailsSheet();
        }
    });
}

void QNPreferenceController::endScheduleDetailsPanel(int response) {
    Application::shared().endSheet(*scheduleDetailsPanel_, response);
}

// Expects firmwareCategoryArray_ to be filled and sorted already. Without categories the checkbox
// is shown off and disabled, whatever the stored setting says.
void QNPreferenceController::setupFirmwareTab() {
    const Value::Dictionary& preferences = application_.preferences();
    const bool hasCategories = !firmwareCategoryArray_.empty();
    auto& checkbox = *firmware_enableCheckbox_;
    checkbox.setTitle(text("IDS_Conf_Firmware_CBox"));
    setChecked(checkbox, hasCategories && application_.isFirmwareEnabled());
    checkbox.setEnabled(hasCategories);
    // Remembers the state as shown at opening; saving compares against it to find out whether the
    // user switched the feature.
    firmwareIsEnabled_ = isChecked(checkbox);
    firmware_categoryTitleTextField_->setStringValue(text("IDS_Conf_Firmware_Label"));
    // The table asks this object for its rows, so it must reload now that the category copy has
    // been replaced.
    firmware_categorySelectTableView_->reloadData();

    auto& countPopUp = *firmware_categoryDisplaysSelectPopUpButton_;
    const Value::Dictionary* titles =
        application_.resources().constantDictionary(QNResource_Preferences, "FirmwareCategoryDisplaysTitles");
    for (std::size_t i = 0; i < countPopUp.numberOfItems(); ++i) {
        orvel::ui::MenuItem& item = *countPopUp.itemAt(i);
        const std::string tag = std::to_string(item.tag());
        // The empty iterator only fills the variable when there is no title list; the next line
        // tests titles first, so it is never compared or followed.
        const auto key = titles != nullptr ? titles->find(tag) : Value::Dictionary::const_iterator();
        const bool named = titles != nullptr && key != titles->end() && key->second.asString() != nullptr;
        // An item without a usable entry in the constants shows its tag as the title, so the
        // choice remains readable.
        item.setTitle(named ? text(*key->second.asString()) : tag);
    }
    SelectTag(countPopUp,
              QNPreferenceInteger(preferences, QNPref_FirmwareCategoryCount, kDefaultFirmwareCategoryCount));

    // The count pop-up follows its label on one line while the box has room; otherwise it keeps the
    // box's right margin and the label moves up off its line.
    auto& label = *firmware_categoryDisplaysTitleTextField_;
    label.setStringValue(text("IDS_Conf_Firmware_Count_Label"));
    label.sizeToFit();
    // Puts the label back on its original line first, because an earlier opening in a longer
    // language may have moved it up.
    label.setFrameOrigin({label.frame().x(), popupLabelInBoxBottom_});
    FitToWidestItem(countPopUp);
    const double boxWidth = countPopUp.superview() != nullptr ? countPopUp.superview()->frame().width() : 0;
    // The label's left inset doubles as the right margin. With a label from 20 to 140 and a space
    // of 8 the pop-up starts at 148; 80 wide, it needs 148 + 80 + 20 = 248 and fits a box of 300.
    // A 160 wide pop-up needs 328, so it goes to 300 - 20 - 160 = 120, with the label 4 points
    // above it.
    const double margin = label.frame().x();
    const double popUpX = label.frame().maxX() + popupAndLabelBetweenSpace_;
    if (popUpX + countPopUp.frame().width() + margin <= boxWidth) {
        countPopUp.setFrameOrigin({popUpX, countPopUp.frame().y()});
    } else {
        countPopUp.setFrameOrigin({boxWidth - margin - countPopUp.frame().width(), countPopUp.frame().y()});
        label.setFrameOrigin({label.frame().x(), countPopUp.frame().maxY() + 4});
    }
    updateFirmwareEnable();
}

// Dims the table, the count pop-up and their labels together. The category marks are kept while
// the checkbox is off, so switching it on again brings them back.
void QNPreferenceController::updateFirmwareEnable() {
    const bool on = isChecked(*firmware_enableCheckbox_);
    firmware_categorySelectTableView_->setEnabled(on);
    firmware_categoryDisplaysSelectPopUpButton_->setEnabled(on);
    setEnabledTextColor(*firmware_categoryTitleTextField_, on);
    setEnabledTextColor(*firmware_categoryDisplaysTitleTextField_, on);
}

// The languages offered for the user's region, in the order of the constants. A missing list,
// region or array gives an empty result, and empty or non-string codes are skipped. The order
// matters: saving maps the pop-up's index back through this list.
std::vector<std::string> QNPreferenceController::selectableLanguages() {
    std::vector<std::string> languages;
    const Value::Dictionary* byRegion =
        application_.resources().constantDictionary(QNResource_Preferences, "SelectableLanguages");
    if (byRegion == nullptr) return languages;
    const auto found = byRegion->find(application_.preferenceRegion());
    if (found == byRegion->end() || found->second.asArray() == nullptr) return languages;
    for (const Value& code : *found->second.asArray()) {
        if (code.asString() != nullptr && !code.asString()->empty()) languages.push_back(*code.asString());
    }
    return languages;
}

void QNPreferenceController::setupDisplayTab() {
    displayDescriptionTextField_->setStringValue(text("IDS_Conf_Language_Description"));
    FitHeightKeepingTop(*displayDescriptionTextField_);
    auto& popUp = *displayLanguageSelectPopUpButton_;
    // The items are made here and not in the interface file, so those of the previous opening must
    // go first or they would pile up.
    popUp.removeAllItems();
    const std::vector<std::string> languages = selectableLanguages();
    const std::string current = application_.preferenceLanguage();
    for (std::size_t i = 0; i < languages.size(); ++i) {
        const std::string key = "IDS_Conf_Language_PDMenu_" + languages[i];
        popUp.addItemWithTitle(application_.localizedStringForKey(&key, languages[i]));
        // Compared without regard to case, so a stored code that differs only in capitals still
        // selects its language.
        if (IsEqualToStringCaseInsensitive(languages[i], current)) popUp.selectItemAt(static_cast<int>(i));
    }
    // With one language or none there is nothing to choose.
    popUp.setEnabled(languages.size() > 1);

    auto& label = *displayLanguageTitleTextField_;
    label.setStringValue(text("IDS_Conf_Language_Label"));
    label.sizeToFit();
    FitToWidestItem(popUp);
    const double gap = 6;
    const double pageWidth = label.superview() != nullptr ? label.superview()->frame().width() : 0;
    // Centers label, gap and pop-up as one group. On a page 400 wide, a label of 100 and a pop-up
    // of 150 take 256 with the gap, so the label starts at 72 and the pop-up at 178.
    const double x = (pageWidth - (label.frame().width() + gap + popUp.frame().width())) / 2;
    label.setFrameOrigin({x, label.frame().y()});
    popUp.setFrameOrigin({label.frame().maxX() + gap, popUp.frame().y()});

    auto& note = *displayAttentionTextField_;
    note.setStringValue(text("IDS_Conf_Language_Notes"));
    // The note's top stays 20 points below the pop-up whatever its height: with the pop-up at 120
    // the top is 100, and a note 34 high gets its origin at 66.
    const double noteTop = popUp.frame().y() - 20;
    note.sizeToFit();
    note.setFrameOrigin({note.frame().x(), noteTop - note.frame().height()});
}

// Tells whether the firmware page may be left or accepted: an enabled feature needs at least one
// category marked for display. A false result has already brought the page to the front and shown
// the reason, so callers just stop.
bool QNPreferenceController::checkFirmwareInput() {
    const auto& checkbox = *firmware_enableCheckbox_;
    // A disabled checkbox means that there are no categories to mark; without this the panel could
    // never be accepted in that case.
    if (!checkbox.isEnabled() || !isChecked(checkbox)) return true;
    for (const Value& category : firmwareCategoryArray_) {
        const Value* shown = category.find(QNPref_FirmCategory_IsDisplay);
        if (shown != nullptr && shown->asBool() != nullptr && *shown->asBool()) return true;
    }
    mainPanelTabView_->selectItemAt(mainPanelTabView_->indexOfItemWithIdentifier(QNPreferenceTab_Firmware));
    auto alert = std::make_shared<orvel::ui::Alert>();
    alert->setMessageText(text("IDS_Conf_Firmware_Err_NoCheckCategory"));
    alert->addButtonWithTitle(text("IDS_Common_Btn_OK"));
    // The callback does nothing but hold the alert, which keeps it alive for as long as the sheet
    // keeps its callback.
    alert->beginSheetModal(*preferencesMainPanel_, [alert](int) {});
    return false;
}

// The selection still points to the tab being left, so only leaving the firmware page is checked;
// moves between the other pages are always allowed.
bool QNPreferenceController::shouldSelectItem(orvel::ui::TabView& tabs, orvel::ui::TabViewItem&) {
    const orvel::ui::TabViewItem* current = tabs.selectedItem();
    if (current == nullptr ||
        !IsEqualToStringCaseInsensitive(current->identifier(), QNPreferenceTab_Firmware))
        return true;
    return checkFirmwareInput();
}

// A failed check leaves the modal loop running with the panel open. The response 1 is what makes
// runPreferencesPanelModal save.
void QNPreferenceController::OKPreferencesPanel() {
    if (checkFirmwareInput()) Application::shared().stopModal(1);
}

// Cancel isn't checked, since the edits it drops needn't be valid.
void QNPreferenceController::cancelPreferencesPanel() { Application::shared().stopModal(0); }

// Writes the controls and working members to the preferences and works out firmwareDidChange_ on
// the way. Runs after the panel has been accepted; its controls still hold the user's choices.
void QNPreferenceController::saveMainPanelValuesToPreferences() {
    Value::Dictionary& preferences = application_.preferences();
    const auto store = [&preferences](std::string_view key, Value value) {
        preferences.insert_or_assign(std::string(key), std::move(value));
    };
    store(QNPref_AutoConnectionEnabled, Value(isChecked(*scheduleAutoConnect_enableCheckbox_)));
    store(QNPref_AutoConnectionInterval, Value(SelectedTag(*scheduleAutoConnect_intervalSelectPopUpButton_)));
    store(QNPref_InformationAfterLoginEnabled, Value(afterLoginEnabled_));
    store(QNPref_InformationAfterLoginInterval, Value(afterLoginTag_));
    store(QNPref_InformationAfterAppLaunchedEnabled, Value(afterAppLaunchedEnabled_));
    store(QNPref_InformationAfterAppLaunchedInterval, Value(afterAppLaunchedTag_));

    firmwareDidChange_ = false;
    const bool firmwareOn = isChecked(*firmware_enableCheckbox_);
    // Compared with the state shown at opening, not with the stored setting, which may be on while
    // the checkbox was forced off for lack of categories.
    if (firmwareOn != firmwareIsEnabled_) firmwareDidChange_ = true;
    store(QNPref_FirmwareEnabled, Value(firmwareOn));
    const auto stored = preferences.find(QNPref_FirmwareCategoryList);
    // Has to come before the store below, which replaces the old list. The lists are compared
    // whole, so a differing order counts as a change just as a differing mark does.
    if (stored == preferences.end() || stored->second != Value(firmwareCategoryArray_))
        firmwareDidChange_ = true;
    // The working copy is moved out, as the next opening builds a new one; clear then leaves it in
    // a defined, empty state.
    store(QNPref_FirmwareCategoryList, Value(std::move(firmwareCategoryArray_)));
    firmwareCategoryArray_.clear();
    const std::int64_t count = SelectedTag(*firmware_categoryDisplaysSelectPopUpButton_);
    // Also compared before it is stored. A missing setting counts as 5, so leaving the pop-up at 5
    // is no change, while choosing 3 is.
    if (count !=
        QNPreferenceInteger(preferences, QNPref_FirmwareCategoryCount, kDefaultFirmwareCategoryCount))
        firmwareDidChange_ = true;
    store(QNPref_FirmwareCategoryCount, Value(count));

    const std::vector<std::string> languages = selectableLanguages();
    const int chosen = displayLanguageSelectPopUpButton_->indexOfSelectedItem();
    // The index refers to the list the pop-up was filled from. With nothing selected, or an index
    // beyond the list, the language stays as it is.
    if (chosen >= 0 && static_cast<std::size_t>(chosen) < languages.size())
        application_.setPreferenceLanguage(&languages[static_cast<std::size_t>(chosen)]);
    // Comes last, so that one save covers all the values stored above and the language.
    application_.savePreferences();
}

// The table has one row for each category in the working copy, in sorted order; after saving the
// copy is empty and so is the table.
std::size_t QNPreferenceController::numberOfRows(const orvel::ui::TableView&) const {
    return firmwareCategoryArray_.size();
}

orvel::ui::PropertyValue QNPreferenceController::objectValue(const orvel::ui::TableView&,
                                                             const orvel::ui::TableColumn&,
                                                             std::size_t row) const {
    // A row beyond the copy gets an empty value; the list may have been emptied or replaced since
    // the table last counted its rows.
    if (row >= firmwareCategoryArray_.size()) return {};
    const Value* shown = firmwareCategoryArray_[row].find(QNPref_FirmCategory_IsDisplay);
    // A missing or non-boolean flag reads as not displayed, the same reading as in
    // checkFirmwareInput.
    return orvel::ui::PropertyValue(shown != nullptr && shown->asBool() != nullptr && *shown->asBool());
}

// A click on a row's box changes only the working copy. Cancel therefore needs no undo, and
// checkFirmwareInput sees the new mark at once.
void QNPreferenceController::setObjectValue(orvel::ui::TableView&, const orvel::ui::PropertyValue& value,
                                            const orvel::ui::TableColumn&, std::size_t row) {
    if (row >= firmwareCategoryArray_.size()) return;
    if (Value::Dictionary* category = firmwareCategoryArray_[row].asDictionary())
        category->insert_or_assign(std::string(QNPref_FirmCategory_IsDisplay), Value(value.toBool()));
}

// Sets both title and state just before drawing, since one cell serves all the rows of the column
// and would otherwise carry over what the previous row left in it.
void QNPreferenceController::willDisplayCell(orvel::ui::TableView&, orvel::ui::Cell& cell,
                                             const orvel::ui::TableColumn&, std::size_t row) {
    if (row >= firmwareCategoryArray_.size()) return;
    const Value* name = firmwareCategoryArray_[row].find(QNPref_FirmCategory_Name);
    const std::string* text = name != nullptr ? name->asString() : nullptr;
    // A category without a text name gets an empty title, which also clears the previous row's.
    cell.setTitle(text != nullptr ? application_.localizeFirmwareCategoryName(text) : std::string());
    const Value* shown = firmwareCategoryArray_[row].find(QNPref_FirmCategory_IsDisplay);
    const bool on = shown != nullptr && shown->asBool() != nullptr && *shown->asBool();
    cell.setState(on ? orvel::ui::OnState : orvel::ui::OffState);
}

}  // namespace qn
