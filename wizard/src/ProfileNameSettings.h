// The rules of the profile name page (800): where Next and Back lead, the page's explanation, when
// a typed name is taken, and what Next writes into the edit profile.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumetra {

class AdapterController;
class ConnectionProfile;

struct ProfileNameSettings {
    std::string name;
    int networkType = 0;
    int profileType = 0;
    int currentMode = 0;  // the current mode that goes with the chosen profile type
};

// The page the interface leads to once a name is given; none keeps Next off.
std::optional<int> profileNameNextPage(std::string_view name, int networkType);
// The hardware choice after a profile file was read there, else the profile list.
int profileNameBackPage(int editMode);
const char* profileNameExplanationKey(int settingMode);
// Another profile of the adapter carries the name; the stored profile being edited does not count.
bool profileNameTaken(const AdapterController& session, const std::string& name);
// Ethernet alone drops the wireless settings; the current mode is not the LM8's to set.
void storeProfileNameSettings(const ProfileNameSettings& settings, int settingMode,
                              ConnectionProfile& profile);

}  // namespace lumetra
