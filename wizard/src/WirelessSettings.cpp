/*
 * Answers small questions about the wireless page from the values passed in and keeps no state, so
 * each can be asked again after a change.
 */
#include "WirelessSettings.h"

#include <algorithm>

#include "PageIdentifiers.h"
#include "ProfileCodes.h"
#include "WirelessKeyRule.h"

namespace lumetra {

bool wirelessChannelSelectable(int networkType) { return networkType == kAdHocLanMode; }

// An empty optional is unequal to kNoEncryption, so it gives true here but false in the equality
// tests of wirelessKeyIndexSelectable.
bool wirelessKeyInUse(std::optional<int> encryption) { return encryption != kNoEncryption; }

bool wirelessKeyIndexSelectable(std::optional<int> encryption) {
    return encryption == kWep64 || encryption == kWep128;
}

int wirelessKeyIndexShown(int storedIndex) { return std::max(storedIndex, 1); }

std::optional<int> wirelessSettingsNextPage(std::string_view networkName, std::string_view key,
                                            bool keyInUse) {
    const bool complete = !networkName.empty() && (!keyInUse || !key.empty());
    return complete ? std::optional<int>(pages::kTcpipSettings) : std::nullopt;
}

}  // namespace lumetra
