/*
 * Turns a connection profile into an XML text and back. Both directions treat the XML as plain
 * text: export joins strings, and import looks for literal tags without a parser. Export builds
 * the document, reads it back in memory as an import would, and only then saves it and compares
 * the file. Import loads the file, checks the header, gives the controller a fresh edit profile,
 * fills it and pairs it. Both rely on checkHeader running before fillProfile, because it sets the
 * version numbers that fillProfile consults.
 */
#include "Adapter/PrintProfileXML.h"

#include <climits>
#include <cstdlib>

#include "Adapter/AdapterController.h"
#include "Adapter/AppUtilities.h"
#include "Adapter/ConnectionProfile.h"

namespace lumetra {

namespace {

// The profileType value for which fillFtp insists on server, port and flags being filled in.
constexpr int kFtpUpload = 2;
// The interface value for which fillWireless insists on the wireless texts being filled in.
constexpr int kWireless = 3;

// The profile mode a setting mode stands for: 2 → 1, 3 → 0, any other → 2.
int profileModeFor(int settingMode) { return settingMode == 2 ? 1 : settingMode == 3 ? 0 : 2; }

// Callers pass masked bits, and any nonzero result becomes "1": flags 0xC0 & 0x40 gives 0x40,
// hence "1". The readers count exactly "1" as set.
std::string flagLine(const char* name, bool set) {
    return std::string(" <") + name + ">" + (set ? "1" : "0") + "</" + name + ">\n";
}

// The text's leading decimal integer (optional sign), 0 when it has none; clamped to int.
long long leadingInteger(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long value = 0;
    // Digits are added only while the value is at most INT_MAX, so it peaks at 21474836479, which
    // long long holds. Further digits are skipped and the clamp below follows. "12ab" gives 12.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (value <= INT_MAX) value = value * 10 + (text[i] - '0');
    if (value > INT_MAX) value = INT_MAX;
    return negative ? -value : value;
}

// A value for one of the profile's byte fields; none when it lies outside 0..255.
std::optional<int> byteValue(std::string_view text) {
    // Empty text gives 0 here, not none, so a caller that needs a value must test for emptiness
    // itself. "255" passes, "256" and "-1" give none.
    const long long value = leadingInteger(text);
    if (value < 0 || value > 255) return std::nullopt;
    return static_cast<int>(value);
}

// Empty text counts as port 0 and passes; fillFtp decides when a port must be present. A very long
// number is clamped to INT_MAX and so still fails.
bool portInRange(std::string_view text) {
    const long long value = leadingInteger(text);
    return value >= 0 && value <= 65535;
}

}  // namespace

// The output must depend on nothing but the arguments: writeDocument compares two results of this
// function character by character. An element added here also needs its reader in one of the fill
// methods, or that comparison fails as soon as its value differs from a fresh profile's.
std::string profileExportDocument(const ConnectionProfile& p, int settingMode, int capabilityLevel,
                                  const PrintProfileXML::Identity& identity) {
    const int tcpip = p.tcpipFlags();
    const int ftp = p.ftpFlags();
    std::string d;
    d += "<?xml version = '1.0' encoding = 'UTF-16'?>\n<utl_xml_doc>\n";
    d += " <header>\n";
    d += "  <applicationName>" + identity.applicationName;
    d += "</applicationName>\n  <applicationVersion>" + identity.applicationVersion;
    d += "</applicationVersion>\n  <fileVersion>1.1";
    d += "</fileVersion>\n  <creator>Orvel Corp.</creator>\n </header>\n";
    d += " <profileMode>" + std::to_string(profileModeFor(settingMode));
    d += "</profileMode>\n <profileType>" + std::to_string(p.profileType());
    d += "</profileType>\n <currentMode>" + std::to_string(p.currentMode());
    d += "</currentMode>\n <facultyMode>" + std::to_string(capabilityLevel);
    d += "</facultyMode>\n <profileName>" + p.profileName();
    d += "</profileName>\n";
    // Both low bits must be set for tcpipAuto. Flags 0x43 write tcpipAuto 1, gateway 1 and dns 0.
    d += flagLine("tcpipAuto", (tcpip & 0x03) == 0x03);
    d += " <ipAddress>" + p.ipAddressText();
    d += "</ipAddress>\n <subnetMask>" + p.subnetMaskText();
    d += "</subnetMask>\n" + flagLine("gateway", tcpip & 0x40);
    d += " <defaultGateway>" + p.defaultGatewayText();
    d += "</defaultGateway>\n" + flagLine("dns", tcpip & 0x80);
    d += " <dnsServer>" + p.dnsServerText();
    d += "</dnsServer>\n <ftpServer>" + p.ftpServer();
    d += "</ftpServer>\n <ftpPort>" + p.ftpPortText();
    d += "</ftpPort>\n <ftpPath>" + p.ftpPath();
    d += "</ftpPath>\n" + flagLine("sftp", ftp & 0x08) + flagLine("anonymous", ftp & 0x02);
    d += " <userID>" + p.userID();
    // The FTP password and the wireless key are never written.
    d += "</userID>\n <password></password>\n";
    d += flagLine("proxy", ftp & 0x80) + " <proxyServer>" + p.proxyServer();
    d += "</proxyServer>\n <proxyPort>" + p.proxyPortText();
    d += "</proxyPort>\n" + flagLine("pasv", ftp & 0x01);
    // A space follows the number, so the reader gets "3 " for 3; byteValue stops at the space and
    // still yields 3.
    d += " <interface>" + std::to_string(p.interfaceType());
    d += " </interface>\n <ssid>" + p.ssid();
    d += "</ssid>\n <lanMode>" + std::to_string(p.lanMode());
    d += "</lanMode>\n <channel>" + p.channelText();
    d += "</channel>\n <authenticationType>" + std::to_string(p.authenticationType());
    d += "</authenticationType>\n <encriptionMode>" + std::to_string(p.encriptionMode());
    d += "</encriptionMode>\n <encriptionKey></encriptionKey>\n";
    d += " <index>" + p.keyIndexText();
    d += "</index>\n</utl_xml_doc>";
    return d;
}

// Neither text may be empty, since checkHeader refuses a header with an empty value and the export
// would then fail.
PrintProfileXML::Identity PrintProfileXML::bundleIdentity() {
    return {localizedText("STR_APP_TITLE") + " M", bundleVersionText()};
}

PrintProfileXML::PrintProfileXML(AdapterController& controller, std::string path, Identity identity)
    : PrintXML(std::move(path)), controller_(controller), identity_(std::move(identity)) {}

// True only when the saved file loads back as exactly the text built here. Refusals by the test
// read come before the disk is touched.
bool PrintProfileXML::writeDocument(const ConnectionProfile& profile) {
    const int settingMode = controller_.settingMode();
    const int capability = controller_.possessionFaculty();
    document_ = profileExportDocument(profile, settingMode, capability, identity_);

    // Values are written unescaped, so a text holding a tag of the document would read back as
    // another profile. Such a document is read here first, as an import would, and refused.
    PrintProfileXML check(controller_, path_, identity_);
    // The text is planted by hand, with the loaded mark, because checkHeader and findElement fail
    // on a document that is not loaded.
    check.document_ = document_;
    check.loaded_ = true;
    ConnectionProfile reread;
    reread.setCurrentMode(profile.currentMode());  // kept by an import of a first-model file
    std::optional<int> readMode;
    // All hardware flags are passed so that no missing model causes a refusal. A profile name
    // "a</profileName>" reads back as "a", the second document comes out shorter, and the export
    // is refused. A profile that import rejects, such as one with an empty IP address text, is
    // refused too.
    if (!check.checkHeader() ||
        check.fillProfile(kFirstModelFlag | kSecondModelFlags | kCameraEthernetFlags, capability, reread,
                          readMode) != kReadOk ||
        profileExportDocument(reread, readMode.value_or(settingMode), capability, identity_) != document_)
        return false;

    createIntermediateFolders(path_, true);
    if (!saveFile(document_)) return false;
    return check.loadFile(path_) && check.document() == document_;
}

// Takes the first matching opening tag anywhere in the document and the first closing tag after
// it; nesting is ignored. An element that is present but empty returns true with an empty value,
// while a missing one returns false and leaves value as it was.
bool PrintProfileXML::findElement(std::string_view name, std::string& value) const {
    if (!loaded_) return false;
    const std::string open = "<" + std::string(name) + ">";
    const std::string close = "</" + std::string(name) + ">";
    const size_t start = document_.find(open);
    if (start == std::string::npos) return false;
    const size_t end = document_.find(close, start + open.size());
    if (end == std::string::npos) return false;
    value = document_.substr(start + open.size(), end - start - open.size());
    return true;
}

bool PrintProfileXML::checkHeader() {
    if (!loaded_) return false;
    const size_t header = document_.find("<header>");
    if (header == std::string::npos) return false;
    const size_t headerEnd = document_.find("</header>", header);
    if (headerEnd == std::string::npos) return false;
    std::string fileVersion;
    for (const char* name : {"applicationName", "applicationVersion", "fileVersion", "creator"}) {
        const std::string open = std::string("<") + name + ">";
        const std::string close = std::string("</") + name + ">";
        // The search may run past the header, so the test on the closing tag's position is what
        // rejects an element found outside it. An empty element is rejected as well.
        const size_t start = document_.find(open, header + 1);
        if (start == std::string::npos) return false;
        const size_t end = document_.find(close, start + open.size());
        if (end == std::string::npos || end >= headerEnd || end == start + open.size()) return false;
        if (open == "<fileVersion>")
            fileVersion = document_.substr(start + open.size(), end - start - open.size());
    }
    // Without a dot in the version both numbers stay 0. "1.1" gives 1 and 1.
    majorVersion_ = minorVersion_ = 0;
    if (const size_t dot = fileVersion.find('.'); dot != std::string::npos) {
        majorVersion_ = static_cast<int>(leadingInteger(std::string_view(fileVersion).substr(0, dot)));
        minorVersion_ = static_cast<int>(leadingInteger(std::string_view(fileVersion).substr(dot + 1)));
    }
    // 1.0 and 1.1 are accepted, 1.2 and 2.0 refused. The parts are compared as whole numbers, so
    // "1.10" has minor 10 and is refused.
    return majorVersion_ < 1 || (majorVersion_ == 1 && minorVersion_ <= 1);
}

// The controller's edit profile is replaced only once the header has passed. After a later failure
// it holds whatever was filled up to that point.
int PrintProfileXML::readDocument(int hardwareTypeFlags) {
    if (!loadFile(path_)) return kReadUnreadable;
    if (!checkHeader()) return kReadInvalid;
    // A fresh profile, never a copy of a stored one: that would carry the stored profile's FTP
    // password and wireless key into the imported one.
    controller_.setEditProfile(std::make_unique<ConnectionProfile>());
    ConnectionProfile& profile = *controller_.editProfile();
    std::optional<int> settingMode;
    const int result = fillProfile(hardwareTypeFlags, controller_.possessionFaculty(), profile, settingMode);
    // Applied even when filling failed later on, because fillProfile settles the mode first. It
    // stays unset when the mode is missing or the hardware lacks it.
    if (settingMode) controller_.setSettingMode(*settingMode);
    if (result != kReadOk) return result;
    // Stored unpaired, the profile would let the adapter send to no computer: the page says so.
    if (!profile.pairWithThisComputer(controller_.applicationFolder())) return kReadNotPaired;
    return kReadOk;
}

// Returns at the first problem, leaving earlier fields set.
int PrintProfileXML::fillProfile(int flags, int capabilityLevel, ConnectionProfile& profile,
                                 std::optional<int>& settingMode) const {
    std::string value;
    if (!findElement("profileMode", value) || value.empty()) return kReadInvalid;
    // The reverse of profileModeFor. Any other number, such as 7, gives setting mode 0 without a
    // hardware check; text without digits reads as 0.
    switch (leadingInteger(value)) {
        case 2:
            if (!(flags & kFirstModelFlag)) return kReadNoFirstModel;
            settingMode = 1;
            break;
        case 1:
            if (!(flags & kSecondModelFlags)) return kReadNoSecondModel;
            settingMode = 2;
            break;
        case 0:
            if (!(flags & kCameraEthernetFlags)) return kReadNoCameraEthernet;
            settingMode = 3;
            break;
        default:
            settingMode = 0;
    }
    std::optional<int> number;
    // The separate empty test is needed because byteValue turns empty text into 0.
    if (!findElement("profileType", value) || !(number = byteValue(value)) || value.empty())
        return kReadInvalid;
    profile.setProfileType(*number);
    if (!findElement("currentMode", value) || !(number = byteValue(value)) || value.empty())
        return kReadInvalid;
    // In setting mode 1 the file's value must be valid but is not applied.
    if (*settingMode != 1) profile.setCurrentMode(*number);
    // Version 1.1 must carry a facultyMode, 1.0 need not. Only its presence is checked.
    const bool newerThan10 = majorVersion_ > 1 || (majorVersion_ == 1 && minorVersion_ > 0);
    if (newerThan10 && (!findElement("facultyMode", value) || value.empty())) return kReadInvalid;
    // Tests the profile's mode, not the file's, so in setting mode 1 the mode it already had
    // counts.
    if (capabilityLevel == 2 && profile.currentMode() == 7) return kReadModeUnsupported;
    // fillFtp reads the profile type, so that must be set before this line.
    if (!fillTcpip(profile) || !fillFtp(profile) || !fillWireless(profile)) return kReadInvalid;
    return kReadOk;
}

bool PrintProfileXML::fillTcpip(ConnectionProfile& profile) const {
    std::string v[8];
    const char* names[8] = {"profileName", "tcpipAuto",      "ipAddress", "subnetMask",
                            "gateway",     "defaultGateway", "dns",       "dnsServer"};
    // Everything is read before the first setter, so a failure here changes nothing in the
    // profile. The indexes below follow the order of names.
    for (int i = 0; i < 8; ++i)
        if (!findElement(names[i], v[i]) || v[i].empty()) return false;
    profile.setProfileName(v[0]);
    profile.setIpAddress(v[2]);
    profile.setSubnetMask(v[3]);
    profile.setDefaultGateway(v[5]);
    profile.setDnsServer(v[7]);
    // tcpipAuto and dns at "1" with gateway at "0" give 0x83.
    profile.setTcpipFlags((v[1] == "1" ? 0x03 : 0) | (v[4] == "1" ? 0x40 : 0) | (v[6] == "1" ? 0x80 : 0));
    return true;
}

bool PrintProfileXML::fillFtp(ConnectionProfile& profile) const {
    std::string server, port, path, sftp, anonymous, user, password, proxy, proxyServer, proxyPort, pasv;
    if (!findElement("ftpServer", server) || !findElement("ftpPort", port) || !findElement("ftpPath", path) ||
        !findElement("sftp", sftp) || !findElement("anonymous", anonymous) || !findElement("userID", user) ||
        !findElement("password", password) || !findElement("proxy", proxy) ||
        !findElement("proxyServer", proxyServer) || !findElement("proxyPort", proxyPort) ||
        !findElement("pasv", pasv))
        return false;
    // Checked for every profile type, even where the FTP fields may be empty.
    if (!portInRange(port) || !portInRange(proxyPort)) return false;
    if (profile.profileType() == kFtpUpload) {
        if (server.empty() || port.empty() || sftp.empty() || anonymous.empty() || proxy.empty() ||
            pasv.empty())
            return false;
        // A login needs a user name unless it is anonymous; the password may be empty, as it is in
        // exported files.
        if (anonymous != "1" && user.empty()) return false;
        if (proxy == "1" && (proxyServer.empty() || proxyPort.empty())) return false;
    }
    profile.setFtpServer(server);
    profile.setFtpPort(port);
    profile.setFtpPath(path);
    profile.setUserID(user);
    // Files of other versions may carry the password; what a file holds is kept.
    profile.setPassword(password);
    profile.setProxyServer(proxyServer);
    profile.setProxyPort(proxyPort);
    profile.setFtpFlags((sftp == "1" ? 0x08 : 0) | (anonymous == "1" ? 0x02 : 0) | (proxy == "1" ? 0x80 : 0) |
                        (pasv == "1" ? 0x01 : 0));
    return true;
}

// All elements must exist, but for other interfaces than wireless only the interface itself needs
// a value. An empty key is accepted even for wireless, since exports leave it out.
bool PrintProfileXML::fillWireless(ConnectionProfile& profile) const {
    std::string interface, ssid, lanMode, channel, authentication, encription, key, index;
    if (!findElement("interface", interface) || !findElement("ssid", ssid) ||
        !findElement("lanMode", lanMode) || !findElement("channel", channel) ||
        !findElement("authenticationType", authentication) || !findElement("encriptionMode", encription) ||
        !findElement("encriptionKey", key) || !findElement("index", index) || interface.empty())
        return false;
    const auto interfaceType = byteValue(interface);
    if (!interfaceType) return false;
    const bool wireless = *interfaceType == kWireless;
    if (wireless && (ssid.empty() || lanMode.empty() || channel.empty() || authentication.empty() ||
                     encription.empty() || index.empty()))
        return false;
    // Empty texts become 0, so a wired profile with blank wireless elements still loads. All
    // numbers are checked before any setter runs.
    const auto lan = byteValue(lanMode), chan = byteValue(channel), auth = byteValue(authentication),
               enc = byteValue(encription), idx = byteValue(index);
    if (!lan || !chan || !auth || !enc || !idx) return false;
    profile.setInterfaceType(*interfaceType);
    profile.setSsid(ssid);
    profile.setLanMode(*lan);
    profile.setChannel(*chan);
    profile.setAuthenticationType(*auth);
    profile.setEncriptionMode(*enc);
    profile.setEncriptionKey(key);
    profile.setKeyIndex(*idx);
    return true;
}

}  // namespace lumetra
