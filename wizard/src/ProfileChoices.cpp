/*
 * Holds the tables behind the profile pages' lists and finds rows in them. Codes chain the
 * wireless lists: a network type selects its authentications, and an authentication's code selects
 * its encryptions. Profile types depend on the setting mode instead, and a row's position is
 * looked up again from the codes a stored profile carries.
 */
#include "ProfileChoices.h"

#include "AdapterModes.h"
#include "PageIdentifiers.h"

namespace lumetra {

// Image transfer and PC mode share type 1 and differ only in their current mode, so a type alone
// does not identify a row outside the LM8.
std::vector<Choice> profileTypeChoices(int settingMode, int possessionFaculty) {
    if (settingMode == kLm8SettingMode) return {{"STR_COMPUTER_LAN", 1, 2}, {"STR_TRANSFER_WAN", 2, 3}};
    std::vector<Choice> rows{
        {"STR_IMAGE_TRANSFER", 1, 2}, {"STR_FTP_UPLOAD", 2, 3}, {"STR_PC_MODE", 1, kPcCurrentMode}};
    if (possessionFaculty != kNoHttpServerFaculty)
        rows.push_back({"STR_HTTP_SERVER", 4, kHttpServerCurrentMode});
    return rows;
}

std::vector<Choice> interfaceChoices(int settingMode) {
    if (settingMode != kLm8SettingMode) return {};
    return {{"STR_ETHERNET_ONLY", 1}, {"STR_BOTH", 3}};
}

// Codes as in interfaceChoices: 1 is Ethernet only, 3 is both. Other setting modes fix nothing.
std::optional<int> fixedNetworkType(int settingMode) {
    if (settingMode == kLm9SettingMode) return 3;
    if (settingMode == kCameraEthernetSettingMode) return 1;
    return std::nullopt;
}

std::optional<std::size_t> indexOfProfileType(const std::vector<Choice>& rows, int type, int settingMode,
                                              int currentMode) {
    // In PC mode the row is found by mode, since type 1 would stop at the image transfer row: with
    // current mode 1 on an LM9 the result is index 2, not 0. On an LM8 the type decides even for
    // current mode 1.
    const bool pcMode = settingMode != kLm8SettingMode && currentMode == kPcCurrentMode;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (pcMode ? rows[i].mode == kPcCurrentMode : rows[i].type == type) return i;
    return std::nullopt;
}

std::optional<std::size_t> indexOfType(const std::vector<Choice>& rows, int type) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].type == type) return i;
    return std::nullopt;
}

int pageAfterNetworkType(int networkType) {
    return networkType == 2 || networkType == 3 ? pages::kWirelessSettings : pages::kTcpipSettings;
}

std::vector<Choice> networkTypeChoices() { return {{"STR_INFRASTRUCTURE", 0}, {"STR_ADHOC", 1}}; }

// Keyed by the codes of networkTypeChoices. Ad hoc (1) offers neither PSK row.
const std::map<int, std::vector<Choice>>& availableAuthenticateMechanismsForAllModes() {
    static const std::map<int, std::vector<Choice>> table{
        {0, {{"STR_OPEN_SYSTEM", 0}, {"STR_SHARED_KEY", 1}, {"STR_PSK", 2}, {"STR_WPA2_PSK", 4}}},
        {1, {{"STR_OPEN_SYSTEM", 0}, {"STR_SHARED_KEY", 1}}},
    };
    return table;
}

std::vector<Choice> authenticateMechanismsWithMode(int mode) {
    const auto& table = availableAuthenticateMechanismsForAllModes();
    // An unknown code gives an empty list, and find leaves the shared table as it is.
    const auto found = table.find(mode);
    return found == table.end() ? std::vector<Choice>{} : found->second;
}

// Keyed by the authentication codes above, which skip 3. A new authentication needs an entry here
// too, or its encryption list comes out empty.
const std::map<int, std::vector<Choice>>& availableEncryptionTypesForAllMechanisms() {
    static const std::map<int, std::vector<Choice>> table{
        {0, {{"STR_NO_ENCRIPTION", 0}, {"STR_WEP64", 1}, {"STR_WEP128", 2}}},
        {1, {{"STR_WEP64", 1}, {"STR_WEP128", 2}}},
        {2, {{"STR_TKIP", 3}, {"STR_AES", 4}}},
        {4, {{"STR_AES", 4}}},
    };
    return table;
}

std::vector<Choice> encryptionTypesWithMechanism(int mechanism) {
    const auto& table = availableEncryptionTypesForAllMechanisms();
    const auto found = table.find(mechanism);
    return found == table.end() ? std::vector<Choice>{} : found->second;
}

const std::vector<std::string>& channelTexts() {
    // Built once on first use and kept for the program's life, so the returned reference stays
    // valid. 1 to 13 come first, then the 13 listed higher channels.
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        for (int channel = 1; channel <= 13; ++channel) out.push_back(std::to_string(channel));
        for (const int channel : {36, 40, 44, 48, 52, 56, 60, 64, 149, 153, 157, 161, 165})
            out.push_back(std::to_string(channel));
        return out;
    }();
    return texts;
}

}  // namespace lumetra
