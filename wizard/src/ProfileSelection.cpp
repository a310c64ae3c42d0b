/*
 * Builds the profile list from the adapter's profiles and works out what a selected row permits.
 * profileRows sets the flags and index of each row, and the other functions decide from these
 * alone, apart from the profile type, which selectionOutcome asks through a callback. The add-new
 * row is the one without an index.
 */
#include "ProfileSelection.h"

#include <algorithm>

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "Adapter/ConnectionProfile.h"
#include "AdapterModes.h"
#include "PageIdentifiers.h"
#include "TextFormat.h"

namespace lumetra {

namespace {

constexpr int kUneditableProfileType = 3;

}  // namespace

std::vector<ProfileRow> profileRows(const std::map<int, std::unique_ptr<ConnectionProfile>>& profiles) {
    std::vector<ProfileRow> rows;
    int protectedCount = 0;
    // The map runs in ascending index order. Protected profiles are numbered by their turn, not
    // their index: unreadable ones at 1 and 4 become numbers 1 and 2.
    for (const auto& [index, profile] : profiles) {
        if (profile->isUnreadable())
            rows.push_back(
                {formatWithObject(localizedText("STR_PROTECTED_PROFILE"), std::to_string(++protectedCount)),
                 false, true, index});
        else
            rows.push_back({profile->profileName(), true, false, index});
    }
    rows.push_back({localizedText("STR_ADD_NEW_PROFILE"), false, false, std::nullopt});
    return rows;
}

int profileModeForSettingMode(int settingMode) {
    switch (settingMode) {
        case kLm9SettingMode:
            return kLm9ProfileMode;
        case kCameraEthernetSettingMode:
            return kCameraEthernetProfileMode;
        default:
            return kLm8ProfileMode;
    }
}

bool rowDeletable(const ProfileRow* row) { return row && row->index && !row->locked; }

ProfileEdit profileEditFor(const ProfileRow* row) {
    // A protected row is not editable, so it falls through to adding, as no row and the add-new
    // row do.
    if (row && row->editable && row->index) return {AdapterController::kEditCurrent, row->index};
    return {AdapterController::kEditAdd, std::nullopt};
}

bool allSlotsProtected(const std::vector<ProfileRow>& rows, std::uint32_t maxProfiles) {
    const auto locked = static_cast<std::uint32_t>(std::ranges::count_if(rows, &ProfileRow::locked));
    // Without the first test, a limit of 0 would count as all protected even with no locked row.
    return locked > 0 && locked >= maxProfiles;
}

SelectionOutcome selectionOutcome(const std::vector<ProfileRow>& rows, int selectedRow,
                                  std::uint32_t maxProfiles, const std::function<int(int)>& profileTypeAt) {
    SelectionOutcome outcome;
    // A negative row means no selection; it is tested before the cast, which would turn it into a
    // huge index.
    if (selectedRow >= 0 && static_cast<std::size_t>(selectedRow) < rows.size()) {
        const ProfileRow& row = rows[static_cast<std::size_t>(selectedRow)];
        if (row.locked) {
            outcome.messageKey = "STR_SELECT_PROTECTED_PROFILE";
        } else if (row.editable) {
            // A stored profile of type 3 leaves next empty and sets no message.
            if (!row.index || profileTypeAt(*row.index) != kUneditableProfileType)
                outcome.next = pages::kProfileName;
        } else if (rows.size() > maxProfiles) {
            // The row count includes the add-new row: with a limit of 5, 5 stored profiles make 6
            // rows and the adapter is full, while 4 make 5 rows and leave room.
            outcome.messageKey = "STR_ERR_PROFILE_FULL";
            outcome.messageArgument = std::to_string(maxProfiles);
        } else {
            outcome.next = pages::kProfileName;
            outcome.beginsNewProfile = true;
        }
    }
    // Runs last and even without a selection, so its message replaces any set above; the argument
    // is dropped because it belonged to the replaced message.
    if (allSlotsProtected(rows, maxProfiles)) {
        outcome.messageKey = "STR_ALL_PROTECTED_PROFILES";
        outcome.messageArgument.reset();
    }
    return outcome;
}

}  // namespace lumetra
