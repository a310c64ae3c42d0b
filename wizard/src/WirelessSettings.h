// The rules of the wireless settings (page 1100) beside its lists and the key rule: what each
// choice lets the user set, and when Next is on.
#pragma once

#include <optional>
#include <string_view>

namespace lumetra {

// A channel is chosen only for an ad hoc network; the others take the access point's.
bool wirelessChannelSelectable(int networkType);
// A key for every encryption but none; none selected counts as one with a key.
bool wirelessKeyInUse(std::optional<int> encryption);
// The key index only for WEP.
bool wirelessKeyIndexSelectable(std::optional<int> encryption);
// A stored key index below 1 shows as the first.
int wirelessKeyIndexShown(int storedIndex);

// The TCP/IP settings once a network name is given and, with a key in use, a key; none keeps Next
// off. Whether the key keeps its rule is checked on Next.
std::optional<int> wirelessSettingsNextPage(std::string_view networkName, std::string_view key,
                                            bool keyInUse);

}  // namespace lumetra
