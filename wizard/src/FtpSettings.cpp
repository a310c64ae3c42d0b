#include "FtpSettings.h"

#include "Adapter/ConnectionProfile.h"
#include "AdapterModes.h"
#include "FtpPortRule.h"
#include "PageIdentifiers.h"

namespace lumetra {

namespace {

// The profile's FTP flags.
constexpr int kPassiveFlag = 0x01;
constexpr int kAnonymousFlag = 0x02;
constexpr int kSftpFlag = 0x08;
constexpr int kProxyFlag = 0x80;

std::string portOrZero(const std::string& port) { return port.empty() ? "0" : port; }

}  // namespace

std::optional<int> ftpSettingsNextPage(const FtpSettings& s) {
    const bool complete = !s.server.empty() && isValidPortCompletely(s.port) &&
                          (s.anonymous || !s.user.empty()) &&
                          (!s.proxy || (!s.proxyServer.empty() && isValidPortCompletely(s.proxyPort)));
    return complete ? std::optional<int>(pages::kSummary) : std::nullopt;
}

FtpSettings ftpSettingsOf(const ConnectionProfile& profile, bool showZeroPort) {
    FtpSettings s;
    const int flags = profile.ftpFlags();
    s.server = profile.ftpServer();
    s.port = profile.ftpPortText();
    if (s.port == "0" && !showZeroPort) s.port.clear();
    s.path = profile.ftpPath();
    s.anonymous = flags & kAnonymousFlag;
    if (!s.anonymous) {
        s.user = profile.userID();
        s.password = profile.password();
    }
    s.passive = flags & kPassiveFlag;
    s.proxy = flags & kProxyFlag;
    if (s.proxy) {
        s.proxyServer = profile.proxyServer();
        s.proxyPort = profile.proxyPortText();
    }
    s.sftp = flags & kSftpFlag;
    return s;
}

void storeFtpSettings(const FtpSettings& s, ConnectionProfile& profile) {
    int flags = 0;
    profile.setFtpServer(s.server);
    profile.setFtpPort(portOrZero(s.port));
    profile.setFtpPath(s.path);
    if (s.sftp) flags |= kSftpFlag;
    if (s.anonymous) {
        flags |= kAnonymousFlag;
    } else {
        profile.setUserID(s.user);
        profile.setPassword(s.password);
    }
    if (s.proxy) {
        flags |= kProxyFlag;
        profile.setProxyServer(s.proxyServer);
        profile.setProxyPort(portOrZero(s.proxyPort));
    }
    if (s.passive) flags |= kPassiveFlag;
    profile.setFtpFlags(flags);
}

bool ftpServerTypeSelectable(int settingMode) {
    return settingMode == kLm9SettingMode || settingMode == kCameraEthernetSettingMode;
}

}  // namespace lumetra
