// The rules of the FTP settings (page 1300): what the page holds of the edit profile, when Next is
// on, and how the settings are read from the profile and written back.
#pragma once

#include <optional>
#include <string>

namespace lumetra {

class ConnectionProfile;

struct FtpSettings {
    std::string server, port, path;
    std::string user, password;          // empty for an anonymous login
    std::string proxyServer, proxyPort;  // empty without the proxy
    bool sftp = false;
    bool anonymous = false;
    bool proxy = false;
    bool passive = false;
};

// The summary once a server is given, the ports keep the port rule (none given is 0), a user is
// given unless the login is anonymous, and with the proxy its server; none keeps Next off.
std::optional<int> ftpSettingsNextPage(const FtpSettings& settings);

// What the page shows of `profile`. Port 0 shows empty unless `showZeroPort` (the user typed that
// "0" on an earlier visit, or the profile is not new).
FtpSettings ftpSettingsOf(const ConnectionProfile& profile, bool showZeroPort);
// An empty port is stored as 0; the login and the proxy only when they are in use.
void storeFtpSettings(const FtpSettings& settings, ConnectionProfile& profile);

// Only the adapters LM9 and the camera's own Ethernet let the user choose the server type.
bool ftpServerTypeSelectable(int settingMode);

}  // namespace lumetra
