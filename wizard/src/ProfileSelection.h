// The rows of the profile list and what choosing one of them allows: each stored profile by the
// index the adapter keeps it under (protected ones numbered, never editable), then the add-new row.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumetra {

class ConnectionProfile;

struct ProfileRow {
    std::string name;
    bool editable = false;
    bool locked = false;
    // The profile's index on the adapter; none for the add-new row. Deleting and editing go by it:
    // two stored profiles may share a name.
    std::optional<int> index;
};

std::vector<ProfileRow> profileRows(const std::map<int, std::unique_ptr<ConnectionProfile>>& profiles);

struct SelectionOutcome {
    std::optional<int> next;  // the profile name page, or none
    std::string messageKey;   // empty: no message
    std::optional<std::string> messageArgument;
    bool beginsNewProfile = false;  // the add-new row, on an adapter with room
};

// `profileTypeAt` answers the type of the stored profile at an index.
SelectionOutcome selectionOutcome(const std::vector<ProfileRow>& rows, int selectedRow,
                                  std::uint32_t maxProfiles, const std::function<int(int)>& profileTypeAt);
// Only a stored profile the adapter delivered can be deleted: not a protected one, not the add-new
// row; none selected neither.
bool rowDeletable(const ProfileRow* row);
// What Next edits: the chosen stored profile (its index), else a new one.
struct ProfileEdit {
    int editMode = 0;  // AdapterController's edit mode
    std::optional<int> index;
};
ProfileEdit profileEditFor(const ProfileRow* row);

// Every slot holds a protected profile (and there is at least one).
bool allSlotsProtected(const std::vector<ProfileRow>& rows, std::uint32_t maxProfiles);

// The adapter's profile mode to set before profiles are read, stored or deleted: LM9 (setting
// mode 2) gives 1, the camera's own Ethernet (3) gives 0, every other setting mode 2.
int profileModeForSettingMode(int settingMode);

}  // namespace lumetra
