/*
 * Shows the session's profiles as table rows and derives the next page, the message and the delete
 * button from the selected row. Rows are rebuilt as a whole from the session, on loading and after
 * an accepted deletion, and the table reads them back through the data source calls. Deleting is
 * asynchronous: the index under way is remembered and the answer is matched against it. Moving on
 * by Next turns the selected row into the session's edit profile; leaving in another direction
 * does not.
 */
#include "SelectProfileViewController.h"

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "LMApplicationDelegate.h"
#include "LMMainWindowController.h"
#include "Rc2/OvRc2Additions.h"
#include "TextFormat.h"
#include "orvel/ui/alert.h"
#include "orvel/ui/application.h"
#include "orvel/ui/button.h"
#include "orvel/ui/text_field.h"
#include "orvel/user_defaults.h"

namespace lumetra {

using orvel::ui::PropertyValue;

namespace {

const PageRegistration<SelectProfileViewController> kRegistration;

}  // namespace

SelectProfileViewController::SelectProfileViewController() : LMPageViewController("SelectProfile") {
    defineProperty("message", [this] { return PropertyValue(message_); });
    defineProperty("canDelete", [this] { return PropertyValue(canDelete_); });
}

// The table is held by shared pointer and may outlive this controller, while it knows the
// controller only by plain pointers; these are taken back here.
SelectProfileViewController::~SelectProfileViewController() {
    if (table_) {
        table_->setDataSource(nullptr);
        table_->setDelegate(nullptr);
    }
}

std::map<std::string, LMPageViewController::Outlet> SelectProfileViewController::outlets() {
    using orvel::ui::outletInto;
    auto all = LMPageViewController::outlets();
    all["currentProfileLabel"] = outletInto(currentProfileLabel_);
    all["deleteProfileButton"] = outletInto(deleteProfileButton_);
    all["profilesTable"] = outletInto(table_);
    return all;
}

std::map<std::string, orvel::ui::Action> SelectProfileViewController::actions() {
    return {{"deleteProfileButtonClicked:", [this](orvel::ui::Object&) { deleteProfileButtonClicked(); }}};
}

void SelectProfileViewController::pageWillLoad(LMMainWindowController&) {
    setBackPageIdentifier(pages::kSelectAction);
    setNextPageIdentifier(std::nullopt);
    sequences_ = std::make_unique<AdapterSequences>(adapter());
}

void SelectProfileViewController::pageDidLoad(LMMainWindowController&) {
    setCaption(localizedText("PAGE0700_CAPTION"));
    setExplanation(localizedText("PAGE0700_EXPLANATION"));
    if (view()) rc2KeyToValueWithOperation(*view(), 1);
    if (currentProfileLabel_) currentProfileLabel_->setStringValue(localizedText("STR_CURRENT_PROFILES"));
    if (deleteProfileButton_) {
        deleteProfileButton_->setTitle(localizedText("STR_DELETE_PROFILE"));
        deleteProfileButton_->sizeToFit();
    }
    if (table_) {
        table_->setDataSource(this);
        table_->setDelegate(this);
    }
    // Runs after the table has its data source and delegate, so the reload can fetch the rows.
    reloadRows();
}

// rows_ is replaced before the table reloads, since the table reads from it. The selection is
// dropped because the old row number may now belong to another profile. The rules are applied
// explicitly, which also covers a page without a table.
void SelectProfileViewController::reloadRows() {
    rows_ = profileRows(adapter().profiles());
    if (table_) {
        table_->deselectAll();
        table_->reloadData();
    }
    applySelectionRules();
}

PropertyValue SelectProfileViewController::objectValue(const orvel::ui::TableView&,
                                                       const orvel::ui::TableColumn&, std::size_t row) const {
    return row < rows_.size() ? PropertyValue(rows_[row].name) : PropertyValue();
}

void SelectProfileViewController::selectionDidChange(orvel::ui::TableView&) { applySelectionRules(); }

// The result points into rows_ and is invalid once reloadRows has run. No table, no selection (-1)
// or a row past the end gives null: with 3 rows, row 2 is the last valid one.
const ProfileRow* SelectProfileViewController::selectedRow() const {
    const int row = table_ ? table_->selectedRow() : -1;
    return row >= 0 && static_cast<std::size_t>(row) < rows_.size() ? &rows_[static_cast<std::size_t>(row)]
                                                                    : nullptr;
}

void SelectProfileViewController::applySelectionRules() {
    auto& session = adapter();
    // Without a responder configuration the limit passed on is 0.
    const std::uint32_t maxProfiles = session.responderCfg() ? session.responderCfg()->maxProfiles : 0;
    const SelectionOutcome outcome =
        selectionOutcome(rows_, table_ ? table_->selectedRow() : -1, maxProfiles,
                         [&session](int index) { return session.profileTypeAt(index); });
    setNextPageIdentifier(outcome.next);
    // Written as soon as such a row is selected, before Next is pressed.
    if (outcome.beginsNewProfile) {
        if (auto* defaults = orvel::ui::Application::shared().userDefaults())
            defaults->set(LMApplicationDelegate::kFtpEnterZeroDefault, orvel::Value("N"));
    }
    // An outcome without a message key gives an empty text, so an earlier message does not linger.
    std::string text = outcome.messageKey.empty() ? std::string() : localizedText(outcome.messageKey);
    if (outcome.messageArgument) text = formatWithObject(text, *outcome.messageArgument);
    setMessage(std::move(text));
    setCanDelete(rowDeletable(selectedRow()));
}

void SelectProfileViewController::deleteProfileButtonClicked() {
    const ProfileRow* row = selectedRow();
    if (!row) return;
    orvel::ui::Alert alert;
    alert.setAlertStyle(orvel::ui::AlertStyle::Warning);
    alert.setMessageText(localizedText("STR_DELETE_PROFILE"));
    alert.setInformativeText(formatWithObject(localizedText("MSG_DELETE_PROFILE"), row->name));
    alert.addButtonWithTitle(localizedText("STR_YES")).setKeyEquivalent("");
    // Return answers No: deleting takes a deliberate click.
    alert.addButtonWithTitle(localizedText("STR_NO")).setKeyEquivalent("\r");
    // Yes was added first and is therefore the first button; any other answer ends here.
    if (alert.runModal() != orvel::ui::AlertFirstButtonReturn) return;
    // The alert's loop may have run other events: the row is looked up again.
    row = selectedRow();
    if (!rowDeletable(row)) return;
    if (!sequences_) return;
    // Remembered before the call: controllerDidDeleteProfile drops answers while nothing is
    // pending, so one arriving during the call would otherwise be lost.
    deleting_ = row->index;
    sequences_->deleteProfile(*deleting_, [this](const ProfileDeletion& deletion) {
        controllerDidDeleteProfile(deletion.deleted, deletion.index);
    });
}

// Only the answer for the pending index counts. With 1 pending, an answer for 2 or without an
// index is ignored and 1 stays pending.
void SelectProfileViewController::controllerDidDeleteProfile(bool accepted, std::optional<int> index) {
    if (!deleting_ || index != deleting_) return;
    deleting_.reset();
    // A refused deletion keeps the row: the adapter still holds the profile. An accepted one moved
    // the later profiles down one index, so the rows are built again from the controller.
    if (accepted) reloadRows();
}

void SelectProfileViewController::pageWillUnload(LMMainWindowController& controller) {
    // Done whatever the direction, so no deletion stays pending past the page and a late answer is
    // ignored.
    sequences_.reset();
    deleting_.reset();
    if (controller.movementDirection() != kMovedNext) return;
    auto& session = adapter();
    const ProfileEdit edit = profileEditFor(selectedRow());
    // newEditProfile takes no arguments, so the mode and the index have to be on the session
    // first. A row without an index leaves the current index as it was.
    session.setEditMode(edit.editMode);
    if (edit.index) session.setCurrentProfileIndex(*edit.index);
    // The session may return no edit profile; then there is nothing to pair.
    if (ConnectionProfile* profile = session.newEditProfile())
        profile->pairWithThisComputer(session.applicationFolder());
}

}  // namespace lumetra
