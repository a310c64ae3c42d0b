/*
 * Maps the adapter's answer to the page that follows, ignoring the mode when there was no answer.
 */
#include "WizardModeRoute.h"

#include "PageIdentifiers.h"

namespace lumetra {

int pageForWizardMode(bool answered, int mode) {
    if (!answered) return pages::kWelcome;
    // Higher bits are dropped, so 0x0102 still leads to pairing.
    switch (mode & 0xFF) {
        case 2:
            return pages::kPairingStart;
        case 1:
            return pages::kEasySetupStart;
        default:
            return pages::kWelcome;
    }
}

}  // namespace lumetra
