// The profile export file: one connection profile written as a small XML-like UTF-16LE document
// and read back into the controller's edit profile, each element found by searching for its tags.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Adapter/PrintXML.h"

namespace lumetra {

class AdapterController;
class ConnectionProfile;

class PrintProfileXML : public PrintXML {
public:
    // Results of readDocument, shown by the hardware page.
    enum ReadResult {
        kReadOk = 0,
        kReadUnreadable = 1,        // cannot be read or decoded
        kReadInvalid = 2,           // header, element or value missing or invalid
        kReadNoCameraEthernet = 4,  // for the camera's own Ethernet, which the hardware lacks
        kReadNoSecondModel = 5,     // for the second adapter model, which the hardware lacks
        kReadNoFirstModel = 6,      // for the first adapter model, which the hardware lacks
        kReadModeUnsupported = 7,   // profile mode 7 on an adapter of capability level 2
        kReadNotPaired = 8,         // this computer could not be made the profile's paired host
    };
    // Hardware type flags of the hardware page.
    static constexpr int kFirstModelFlag = 0x04;
    static constexpr int kSecondModelFlags = 0x1A;
    static constexpr int kCameraEthernetFlags = 0x19;

    // The header's application name and version.
    struct Identity {
        std::string applicationName;
        std::string applicationVersion;
    };
    // "STR_APP_TITLE" localised with " M", and the bundle's version text.
    static Identity bundleIdentity();

    PrintProfileXML(AdapterController& controller, std::string path, Identity identity = bundleIdentity());

    // Writes the profile with the controller's setting mode and capability level. False when the
    // document would not import as the same profile (nothing is written then), or when the file
    // cannot be written or does not read back as written.
    bool writeDocument(const ConnectionProfile& profile);
    // Reads the file into a fresh edit profile of the controller; a ReadResult.
    int readDocument(int hardwareTypeFlags);
    // The text between the first "<name>" and the first "</name>" after it.
    bool findElement(std::string_view name, std::string& value) const;
    // The header's four elements lie inside it, are not empty, and the file version is at most 1.1.
    bool checkHeader();

    int majorVersion() const { return majorVersion_; }
    int minorVersion() const { return minorVersion_; }

private:
    // Steps 4 to 9 of a read into `profile`; `settingMode` receives the mode the file chose.
    int fillProfile(int hardwareTypeFlags, int capabilityLevel, ConnectionProfile& profile,
                    std::optional<int>& settingMode) const;
    bool fillTcpip(ConnectionProfile& profile) const;
    bool fillFtp(ConnectionProfile& profile) const;
    bool fillWireless(ConnectionProfile& profile) const;

    AdapterController& controller_;
    Identity identity_;
    int majorVersion_ = 0;
    int minorVersion_ = 0;
};

// The export document of `profile`, exactly as the file holds it (UTF-8 here).
std::string profileExportDocument(const ConnectionProfile& profile, int settingMode, int capabilityLevel,
                                  const PrintProfileXML::Identity& identity);

}  // namespace lumetra
