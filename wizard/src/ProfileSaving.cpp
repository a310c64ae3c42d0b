/*
 * Maps the adapter's answer to a store onto the result page's values: stored counts as success
 * only while noProfile is unset.
 */
#include "ProfileSaving.h"

#include "AdapterSequences.h"

namespace lumetra {

SavingOutcome savingOutcome(const ProfileStore& store) {
    if (store.stored && !store.noProfile) return {true, "PAGE1500_EXPLANATION_ADD_PROFILE", true};
    return {false, "PAGE1500_EXPLANATION_ADD_PROFILE_FAIL", false};
}

}  // namespace lumetra
