/*
 * Moves the FTP settings between the edit profile and the page's plain struct, and decides whether
 * the page is complete. Four yes-or-no options share one flags integer in the profile, so reading
 * splits it and storing puts it together again. Login and proxy texts are read and written just
 * when their flag says they are in use.
 */
#include "FtpSettings.h"

#include "Adapter/ConnectionProfile.h"
#include "AdapterModes.h"
#include "FtpPortRule.h"
#include "PageIdentifiers.h"
#include "ProfileCodes.h"

namespace lumetra {

namespace {

std::string portOrZero(const std::string& port) { return port.empty() ? "0" : port; }

}  // namespace

std::optional<int> ftpSettingsNextPage(const FtpSettings& s) {
    // An empty port passes the rule and so does not hold Next back; the proxy's fields count just
    // while the proxy is on.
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
    s.anonymous = flags & kFtpAnonymousFlag;
    if (!s.anonymous) {
        s.user = profile.userID();
        s.password = profile.password();
    }
    s.passive = flags & kFtpPassiveFlag;
    s.proxy = flags & kFtpProxyFlag;
    if (s.proxy) {
        s.proxyServer = profile.proxyServer();
        s.proxyPort = profile.proxyPortText();
    }
    s.sftp = flags & kFtpSftpFlag;
    return s;
}

void storeFtpSettings(const FtpSettings& s, ConnectionProfile& profile) {
    // Built from zero, so an option that was switched off loses its bit.
    int flags = 0;
    profile.setFtpServer(s.server);
    profile.setFtpPort(portOrZero(s.port));
    profile.setFtpPath(s.path);
    if (s.sftp) flags |= kFtpSftpFlag;
    // An anonymous login leaves the user and password in the profile as they were; ftpSettingsOf
    // does not show them while the flag is set.
    if (s.anonymous) {
        flags |= kFtpAnonymousFlag;
    } else {
        profile.setUserID(s.user);
        profile.setPassword(s.password);
    }
    if (s.proxy) {
        flags |= kFtpProxyFlag;
        profile.setProxyServer(s.proxyServer);
        profile.setProxyPort(portOrZero(s.proxyPort));
    }
    if (s.passive) flags |= kFtpPassiveFlag;
    profile.setFtpFlags(flags);
}

bool ftpServerTypeSelectable(int settingMode) {
    return settingMode == kLm9SettingMode || settingMode == kCameraEthernetSettingMode;
}

}  // namespace lumetra
