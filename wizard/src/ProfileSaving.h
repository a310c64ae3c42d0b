// The rule of the saving page (1410): what the result page hears after the adapter's answer to
// the store, and whether the profile's name goes on to it for the export.
#pragma once

namespace lumetra {

struct ProfileStore;

struct SavingOutcome {
    bool succeeded = false;
    const char* explanationKey = "";
    bool keepsProfileName = false;  // only a stored profile can be exported
};
SavingOutcome savingOutcome(const ProfileStore& store);

}  // namespace lumetra
