// The rules of the TCP/IP settings (page 1200): what the page holds of the edit profile, when Next
// is on and where it leads, what Next refuses, and how the settings are read from the profile and
// written back.
#pragma once

#include <optional>
#include <string>

namespace lumetra {

class ConnectionProfile;

struct TcpipSettings {
    bool automatic = false;  // the address obtained automatically: no address is used
    bool gateway = false;
    bool dns = false;
    std::string address, mask, gatewayAddress, dnsAddress;
};

// Once every address in use is complete: the FTP settings for an FTP profile, else the summary;
// none keeps Next off.
std::optional<int> tcpipSettingsNextPage(const TcpipSettings& settings, int profileType);
// The message key of the first address Next refuses (the mask must also be a mask); none passes.
std::optional<std::string> tcpipSettingsFailure(const TcpipSettings& settings);

// What the page shows of the profile: automatic for a new profile, without one, or when the
// profile obtains its address; else the switches and the four addresses as stored.
TcpipSettings tcpipSettingsOf(const ConnectionProfile* profile, bool newProfile);
// With an automatic address only the flags change; the gateway and DNS addresses only when in use.
void storeTcpipSettings(const TcpipSettings& settings, ConnectionProfile& profile);

}  // namespace lumetra
