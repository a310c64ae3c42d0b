// One connection profile of the adapter: how it joins the network and what it does there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Adapter/HostEntry.h"
#include "Adapter/PtpString.h"

namespace lumetra {

class ConnectionProfile {
public:
    // Defaults of a new profile; the version from the current capability level; both date-times now.
    ConnectionProfile();

    void resetWireless();
    void resetFtp();
    void resetTcpip();
    void stampCreated();
    void stampModified();
    uint16_t version() const { return version_; }
    void setVersion(uint16_t version) { version_ = version; }
    void setUnreadable(bool unreadable) { unreadable_ = unreadable; }
    bool isUnreadable() const { return unreadable_; }

    // Paired hosts.
    const std::vector<HostEntry>& pairedHosts() const { return pairedHosts_; }
    void setPairedHost(const HostEntry& host) { pairedHosts_.assign(1, host); }
    // This computer becomes the only paired host: its identifier from the transport in
    // `applicationFolder` and its host name. False, with the profile unchanged, when the identifier
    // cannot be had: an entry without it would pair the adapter with no computer.
    bool pairWithThisComputer(const std::filesystem::path& applicationFolder);
    bool pairWithThisComputer();

    // The dataset of the profile operations (0x90ED, 0x90EE).
    uint32_t datasetSize() const;
    // Sets the version from the capability level, then writes every field; the position after them.
    uint8_t* writeDataset(uint8_t* buffer);
    std::vector<uint8_t> dataset();
    // Reads the fields in order, then the version from the capability level; the position after the
    // last field read. A dataset that ends before its host count, a byte array longer than the bytes
    // left or a date-time that is neither a date-time nor zero-filled is refused: 0, and the profile
    // stays as it was.
    size_t readDataset(const uint8_t* data, size_t length);

    // Numbers.
    int profileType() const { return profileType_; }
    int currentMode() const { return currentMode_; }
    int interfaceType() const { return interfaceType_; }
    int tcpipFlags() const { return tcpipFlags_; }
    int lanMode() const { return lanMode_; }
    int channel() const { return channel_; }
    int authenticationType() const { return authenticationType_; }
    int encriptionMode() const { return encriptionMode_; }
    int keyIndex() const { return keyIndex_; }
    int ftpFlags() const { return ftpFlags_; }
    int subnetPrefix() const { return subnetPrefix_; }
    uint32_t ipAddress() const { return ipAddress_; }
    uint16_t ftpPort() const { return ftpPort_; }
    uint16_t proxyPort() const { return proxyPort_; }
    void setProfileType(int value) { profileType_ = static_cast<uint8_t>(value); }
    void setCurrentMode(int value) { currentMode_ = static_cast<uint8_t>(value); }
    void setInterfaceType(int value) { interfaceType_ = static_cast<uint8_t>(value); }
    void setTcpipFlags(int value) { tcpipFlags_ = static_cast<uint8_t>(value); }
    void setLanMode(int value) { lanMode_ = static_cast<uint8_t>(value); }
    void setChannel(int value) { channel_ = static_cast<uint8_t>(value); }
    void setAuthenticationType(int value) { authenticationType_ = static_cast<uint8_t>(value); }
    void setEncriptionMode(int value) { encriptionMode_ = static_cast<uint8_t>(value); }
    void setKeyIndex(int value) { keyIndex_ = static_cast<uint8_t>(value); }
    void setFtpFlags(int value) { ftpFlags_ = static_cast<uint8_t>(value); }

    // Texts (UTF-8), shown through the display tweak and taken back through it. PTP string fields
    // keep at most 254 UTF-16 units.
    std::string profileName() const;
    std::string ftpServer() const;
    std::string ftpPath() const;
    std::string proxyServer() const;
    void setProfileName(std::string_view text);
    void setFtpServer(std::string_view text);
    void setFtpPath(std::string_view text);
    void setProxyServer(std::string_view text);
    std::string ssid() const;
    std::string encriptionKey() const;
    std::string userID() const;
    std::string password() const;
    void setSsid(std::string_view text);
    void setEncriptionKey(std::string_view text);
    void setUserID(std::string_view text);
    void setPassword(std::string_view text);

    // Addresses and numbers as text.
    std::string ipAddressText() const;
    std::string defaultGatewayText() const;
    std::string dnsServerText() const;
    void setIpAddress(std::string_view dotted);
    void setDefaultGateway(std::string_view dotted);
    void setDnsServer(std::string_view dotted);
    std::string subnetMaskText() const;
    void setSubnetMask(std::string_view dotted);
    std::string channelText() const;
    std::string keyIndexText() const;
    std::string ftpPortText() const;
    std::string proxyPortText() const;
    void setFtpPort(std::string_view text);
    void setProxyPort(std::string_view text);

    // Localised names of the codes; empty for a code without one.
    std::string profileTypeText() const;
    std::string interfaceTypeText() const;
    std::string lanModeText() const;
    std::string authenticationTypeText() const;
    std::string encriptionModeText() const;

    // The raw PTP strings (the export file and tests).
    const PtpString& rawProfileName() const { return profileName_; }
    const PtpDateTime& created() const { return created_; }
    const PtpDateTime& modified() const { return modified_; }

private:
    uint16_t version_;
    PtpString profileName_;
    PtpDateTime created_;
    PtpDateTime modified_;
    uint8_t profileType_ = 0;
    uint8_t currentMode_ = 0;
    uint8_t interfaceType_ = 0;
    uint32_t ipAddress_ = 0;
    uint8_t subnetPrefix_ = 0;
    uint32_t defaultGateway_ = 0;
    uint32_t dnsServer_ = 0;
    uint8_t tcpipFlags_ = 0;
    uint8_t lanMode_ = 0;
    uint8_t channel_ = 1;
    uint8_t reserved_ = 0;
    std::string ssid_;
    uint8_t authenticationType_ = 0;
    uint8_t encriptionMode_ = 0;
    std::string encriptionKey_;
    uint8_t keyIndex_ = 1;
    PtpString ftpServer_;
    PtpString ftpPath_;
    uint16_t ftpPort_ = 0;
    std::string userID_;
    std::string password_;
    uint8_t ftpFlags_ = 0;
    PtpString proxyServer_;
    uint16_t proxyPort_ = 0;
    std::vector<HostEntry> pairedHosts_;
    bool unreadable_ = false;
};

}  // namespace lumetra
