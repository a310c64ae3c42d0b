// The choices the profile pages offer, as rows of a text key and a code: profile types and
// interfaces for the adapter model in use, network types, authentications for a network type,
// encryptions for an authentication, and the channels.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumetra {

struct Choice {
    const char* nameKey;
    int type;
    int mode = 0;  // the profile's current mode that goes with a profile type
};

// Profile types for the controller's setting mode; the HTTP server row only for a possession
// faculty other than 2.
std::vector<Choice> profileTypeChoices(int settingMode, int possessionFaculty);
// Interfaces, offered only on an LM8 set-up (setting mode 1); empty otherwise.
std::vector<Choice> interfaceChoices(int settingMode);
// The interface a setting mode fixes (LM9: both, the camera's own Ethernet: Ethernet only).
std::optional<int> fixedNetworkType(int settingMode);
// The row for a stored profile: the first of its type, but the PC-mode row for a profile in
// current mode 1 unless on an LM8 set-up; none when its type is not offered.
std::optional<std::size_t> indexOfProfileType(const std::vector<Choice>& rows, int type, int settingMode,
                                              int currentMode);
std::optional<std::size_t> indexOfType(const std::vector<Choice>& rows, int type);
// The page after the profile name page: the wireless page for an interface with wireless.
int pageAfterNetworkType(int networkType);

// Wireless: network types, authentications per network type, encryptions per authentication.
std::vector<Choice> networkTypeChoices();
const std::map<int, std::vector<Choice>>& availableAuthenticateMechanismsForAllModes();
std::vector<Choice> authenticateMechanismsWithMode(int mode);
const std::map<int, std::vector<Choice>>& availableEncryptionTypesForAllMechanisms();
std::vector<Choice> encryptionTypesWithMechanism(int mechanism);
// The 26 channel numbers as decimal texts, in the order offered.
const std::vector<std::string>& channelTexts();

}  // namespace lumetra
