/*
 * Lays out a connection profile as rows of localized name and value for display. summaryRows goes
 * through the general, wireless, TCP/IP and FTP parts in that order, and the profile's interface,
 * type and flag bits decide which parts and rows appear. Rows collects them, and secrets pass
 * through maskedSecret before they become a value.
 */
#include "ProfileSummary.h"

#include "Adapter/AppUtilities.h"
#include "Adapter/ConnectionProfile.h"
#include "ProfileCodes.h"
#include "orvel/ui/text_field.h"

namespace lumetra {

namespace {

constexpr int kWirelessInterface = 3;

// Collects the rows in call order and localizes names and headings, so callers pass text keys;
// values given to data are shown as they are and must be localized beforehand.
class Rows {
public:
    void data(const char* nameKey, std::string value) {
        rows_.push_back({localizedText(nameKey), std::move(value), kDataRow});
    }
    void onOff(const char* nameKey, bool on) { data(nameKey, localizedText(on ? "STR_ON" : "STR_OFF")); }
    void section(const char* headingKey) {
        // The spacer goes before the heading, so each section is set off from the rows above it.
        rows_.push_back({{}, {}, kSpacerRow});
        rows_.push_back({localizedText(headingKey), {}, kHeadingRow});
    }
    // Moves the rows out, so call it once, at the end.
    std::vector<SummaryRow> take() { return std::move(rows_); }

private:
    std::vector<SummaryRow> rows_;
};

}  // namespace

std::string maskedSecret(std::string_view secret) {
    std::string bullets;
    // Counts characters, not bytes, so a letter of several UTF-8 bytes gives one bullet; an empty
    // secret gives empty text.
    for (std::size_t i = orvel::ui::characterCount(secret); i > 0; --i) bullets += "\u2022";
    return bullets;
}

std::vector<SummaryRow> summaryRows(const ConnectionProfile& profile, int settingMode) {
    Rows rows;
    rows.data("STR_PROFILE_NAME", profile.profileName());
    rows.data("STR_PROFILE_TYPE", profile.profileTypeText());
    rows.data("STR_INTERFACE_TYPE", profile.interfaceTypeText());

    if (profile.interfaceType() == kWirelessInterface) {
        rows.section("PAGE1100_CAPTION");
        rows.data("STR_NETWORK_NAME", profile.ssid());
        rows.data("STR_NETWORK_TYPE", profile.lanModeText());
        rows.data("STR_CHANNEL", profile.channelText());
        rows.data("STR_AUTHENTICATION", profile.authenticationTypeText());
        rows.data("STR_ENCRIPTION", profile.encriptionModeText());
        // Mode 0 is no encryption, so there is no key to show; 255 leaves out the key rows as
        // well.
        if (profile.encriptionMode() != 0 && profile.encriptionMode() != 255) {
            rows.data("STR_ENCRIPTION_KEY", maskedSecret(profile.encriptionKey()));
            rows.data("STR_ENCRIPTION_KEY_INDEX", profile.keyIndexText());
        }
    }

    rows.section("PAGE1200_CAPTION");
    const int tcpip = profile.tcpipFlags();
    // Both obtain bits must be set: flags of 0x01 alone still list the address by hand. With 0xC0
    // the gateway and DNS rows appear too, with 0x40 only the gateway.
    if ((tcpip & kTcpipObtainFlags) == kTcpipObtainFlags) {
        rows.onOff("STR_OBTAIN_IP", true);
    } else {
        rows.data("STR_IP_ADDRESS", profile.ipAddressText());
        rows.data("STR_SUBNET_MASK", profile.subnetMaskText());
        if (tcpip & kTcpipGatewayFlag) rows.data("STR_DEFAULT_GATEWAY", profile.defaultGatewayText());
        if (tcpip & kTcpipDnsFlag) rows.data("STR_DNS_SERVER", profile.dnsServerText());
    }

    if (profile.profileType() == kFtpProfileType) {
        const int ftp = profile.ftpFlags();
        rows.section("PAGE1300_CAPTION");
        rows.data("STR_FTP_SERVER", profile.ftpServer());
        rows.data("STR_FTP_SERVER_PORT", profile.ftpPortText());
        rows.data("STR_FTP_SERVER_PATH", profile.ftpPath());
        // The server type is listed only in setting modes 2 and 3, the LM9 and the camera's own
        // Ethernet; elsewhere the SFTP bit is not shown.
        if (settingMode == 2 || settingMode == 3)
            rows.data("STR_SERVER_TYPE", localizedText(ftp & kFtpSftpFlag ? "STR_SFTP" : "STR_FTP"));
        // An anonymous login replaces the user name and password rows, even if the profile still
        // holds values for them.
        if (ftp & kFtpAnonymousFlag) {
            rows.onOff("STR_USE_ANONYMOUS_LOGIN", true);
        } else {
            rows.data("STR_USERNAME", profile.userID());
            rows.data("STR_PASSWORD", maskedSecret(profile.password()));
        }
        // Without the proxy bit both proxy rows are left out, whatever the profile stores there.
        if (ftp & kFtpProxyFlag) {
            rows.data("STR_PROXY_SERVER", profile.proxyServer());
            rows.data("STR_PROXY_SERVER_PORT", profile.proxyPortText());
        }
        // Listed for every FTP profile, on or off, unlike the anonymous row, which appears only
        // when on.
        rows.onOff("STR_PASSIVE_MODE", ftp & kFtpPassiveFlag);
    }
    return rows.take();
}

}  // namespace lumetra
