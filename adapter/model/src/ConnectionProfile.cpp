/*
 * Keeps a connection profile's fields in their stored form and converts them to and from the texts
 * a page shows. Free text goes out through toDisplayText and comes in through fromDisplayText,
 * addresses are held as numbers and the subnet mask as a prefix length. The descriptive texts are
 * localized keys chosen by stored numbers, some also by the current setting mode, so they can
 * change without the profile changing. A number without a text gives an empty string.
 */
#include "Adapter/ConnectionProfile.h"

#include "Adapter/AddressText.h"
#include "Adapter/AppUtilities.h"
#include "Adapter/SessionModes.h"

namespace lumetra {
namespace {

std::string shownPtp(const PtpString& field) { return toDisplayText(ptpStringToText(field)); }
// For the fields held as plain byte strings rather than PtpString: SSID, encryption key, user ID
// and password.
std::string shownBytes(const std::string& field) { return toDisplayText(textFromByteVector(field)); }

// Leading blanks are skipped, a sign is not read, and text without digits gives 0.
uint16_t leadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    uint32_t value = 0;
    // Masking at each step keeps the sum from overflowing and gives the number modulo 65536:
    // "70000" becomes 4464.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = (value * 10 + (text[i] - '0')) & 0xFFFF;
    return static_cast<uint16_t>(value);
}

}  // namespace

// The version is 300 at capability levels 2 and 4 and 100 otherwise, since 100 is passed as the
// current one. It is fixed here, so a later change of level does not reach this object through the
// constructor. modified_ copies created_, which makes both stamps equal and needs created_ to be
// declared first.
ConnectionProfile::ConnectionProfile()
    : version_(static_cast<uint16_t>(sessionModes::datasetVersionFor(sessionModes::capabilityLevel(), 100))),
      created_(ptpDateTimeNow()),
      modified_(created_) {
    resetWireless();
    resetFtp();
}

// Channel and key index start at 1, the rest at 0 or empty. In the texts below these zeros read as
// infrastructure, open system and no encryption.
void ConnectionProfile::resetWireless() {
    lanMode_ = 0;
    channel_ = 1;
    reserved_ = 0;
    authenticationType_ = 0;
    encriptionMode_ = 0;
    keyIndex_ = 1;
    ssid_.clear();
    encriptionKey_.clear();
}

void ConnectionProfile::resetFtp() {
    ftpServer_.clear();
    ftpPath_.clear();
    ftpPort_ = 0;
    userID_.clear();
    password_.clear();
    ftpFlags_ = 0;
    proxyServer_.clear();
    proxyPort_ = 0;
}

void ConnectionProfile::resetTcpip() {
    ipAddress_ = 0;
    subnetPrefix_ = 0;
    defaultGateway_ = 0;
    dnsServer_ = 0;
    tcpipFlags_ = 0;
}

void ConnectionProfile::stampCreated() { created_ = ptpDateTimeNow(); }
// The text setters below do not stamp, so whoever edits a profile calls this.
void ConnectionProfile::stampModified() { modified_ = ptpDateTimeNow(); }

bool ConnectionProfile::pairWithThisComputer(const std::filesystem::path& applicationFolder) {
    HostEntry host;
    // The identifier comes first: if it cannot be had, the host paired before stays as it is. An
    // empty host name does not stop the pairing.
    if (!hostGuid(host.identifier, applicationFolder)) return false;
    host.name = ptpStringFromText(hostName());
    setPairedHost(host);
    return true;
}

bool ConnectionProfile::pairWithThisComputer() { return pairWithThisComputer(applicationFolder()); }

std::string ConnectionProfile::profileName() const { return shownPtp(profileName_); }
std::string ConnectionProfile::ftpServer() const { return shownPtp(ftpServer_); }
std::string ConnectionProfile::ftpPath() const { return shownPtp(ftpPath_); }
std::string ConnectionProfile::proxyServer() const { return shownPtp(proxyServer_); }
void ConnectionProfile::setProfileName(std::string_view text) {
    profileName_ = ptpStringFromText(fromDisplayText(text));
}
void ConnectionProfile::setFtpServer(std::string_view text) {
    ftpServer_ = ptpStringFromText(fromDisplayText(text));
}
void ConnectionProfile::setFtpPath(std::string_view text) {
    ftpPath_ = ptpStringFromText(fromDisplayText(text));
}
void ConnectionProfile::setProxyServer(std::string_view text) {
    proxyServer_ = ptpStringFromText(fromDisplayText(text));
}

std::string ConnectionProfile::ssid() const { return shownBytes(ssid_); }
std::string ConnectionProfile::encriptionKey() const { return shownBytes(encriptionKey_); }
std::string ConnectionProfile::userID() const { return shownBytes(userID_); }
std::string ConnectionProfile::password() const { return shownBytes(password_); }
void ConnectionProfile::setSsid(std::string_view text) { ssid_ = fromDisplayText(text); }
void ConnectionProfile::setEncriptionKey(std::string_view text) { encriptionKey_ = fromDisplayText(text); }
void ConnectionProfile::setUserID(std::string_view text) { userID_ = fromDisplayText(text); }
void ConnectionProfile::setPassword(std::string_view text) { password_ = fromDisplayText(text); }

std::string ConnectionProfile::ipAddressText() const { return ipv4ToText(ipAddress_); }
std::string ConnectionProfile::defaultGatewayText() const { return ipv4ToText(defaultGateway_); }
std::string ConnectionProfile::dnsServerText() const { return ipv4ToText(dnsServer_); }
void ConnectionProfile::setIpAddress(std::string_view dotted) { ipAddress_ = ipv4FromText(dotted); }
void ConnectionProfile::setDefaultGateway(std::string_view dotted) { defaultGateway_ = ipv4FromText(dotted); }
void ConnectionProfile::setDnsServer(std::string_view dotted) { dnsServer_ = ipv4FromText(dotted); }
std::string ConnectionProfile::subnetMaskText() const { return maskTextFromPrefixLength(subnetPrefix_); }
void ConnectionProfile::setSubnetMask(std::string_view dotted) {
    subnetPrefix_ = static_cast<uint8_t>(prefixLengthFromMaskText(dotted));
}
std::string ConnectionProfile::channelText() const { return std::to_string(channel_); }
std::string ConnectionProfile::keyIndexText() const { return std::to_string(keyIndex_); }
std::string ConnectionProfile::ftpPortText() const { return std::to_string(ftpPort_); }
std::string ConnectionProfile::proxyPortText() const { return std::to_string(proxyPort_); }
// The port wraps at 65536 as leadingNumber does, and text without leading digits stores 0.
void ConnectionProfile::setFtpPort(std::string_view text) { ftpPort_ = leadingNumber(text); }
void ConnectionProfile::setProxyPort(std::string_view text) { proxyPort_ = leadingNumber(text); }

// Setting mode 1 renames types 2 and 1. Outside it type 1 also depends on currentMode_: with 1
// there the key is STR_PC_MODE, with another value STR_IMAGE_TRANSFER.
std::string ConnectionProfile::profileTypeText() const {
    const int setting = sessionModes::settingMode();
    switch (profileType_) {
        case 4:
            return localizedText("STR_HTTP_SERVER");
        case 2:
            return localizedText(setting == 1 ? "STR_TRANSFER_WAN" : "STR_FTP_UPLOAD");
        case 1:
            if (setting == 1) return localizedText("STR_COMPUTER_LAN");
            return localizedText(currentMode_ == 1 ? "STR_PC_MODE" : "STR_IMAGE_TRANSFER");
        default:
            return {};
    }
}

std::string ConnectionProfile::interfaceTypeText() const {
    if (interfaceType_ == 1) return localizedText("STR_ETHERNET_ONLY");
    // The same stored 3 reads as wireless only in setting mode 2 and as both in the others. A
    // stored 2 has no text.
    if (interfaceType_ == 3)
        return localizedText(sessionModes::settingMode() == 2 ? "STR_WIRELESS_ONLY" : "STR_BOTH");
    return {};
}

std::string ConnectionProfile::lanModeText() const {
    if (lanMode_ == 0) return localizedText("STR_INFRASTRUCTURE");
    if (lanMode_ == 1) return localizedText("STR_ADHOC");
    return {};
}

std::string ConnectionProfile::authenticationTypeText() const {
    switch (authenticationType_) {
        case 0:
            return localizedText("STR_OPEN_SYSTEM");
        case 1:
            return localizedText("STR_SHARED_KEY");
        case 2:
            return localizedText("STR_PSK");
        // The values are not consecutive: 3 has no text and ends in the default.
        case 4:
            return localizedText("STR_WPA2_PSK");
        default:
            return {};
    }
}

std::string ConnectionProfile::encriptionModeText() const {
    // The stored number is the index, so the order must stay: 3 gives STR_TKIP. A further entry
    // also needs the bound of 5 below raised.
    static const char* const keys[] = {"STR_NO_ENCRIPTION", "STR_WEP64", "STR_WEP128", "STR_TKIP", "STR_AES"};
    return encriptionMode_ < 5 ? localizedText(keys[encriptionMode_]) : std::string();
}

}  // namespace lumetra
