#include "TcpipSettings.h"

#include "Adapter/ConnectionProfile.h"
#include "AddressMask.h"
#include "LMAddressExtention.h"
#include "PageIdentifiers.h"

namespace lumetra {

namespace {

constexpr int kFtpProfile = 2;
// The profile's TCP/IP flags.
constexpr int kObtainFlags = 0x03;
constexpr int kGatewayFlag = 0x40;
constexpr int kDnsFlag = 0x80;

}  // namespace

std::optional<int> tcpipSettingsNextPage(const TcpipSettings& s, int profileType) {
    const bool complete =
        s.automatic || (isValidAddressFormatCompletely(s.address) && isValidAddressFormatCompletely(s.mask) &&
                        (!s.gateway || isValidAddressFormatCompletely(s.gatewayAddress)) &&
                        (!s.dns || isValidAddressFormatCompletely(s.dnsAddress)));
    if (!complete) return std::nullopt;
    return profileType == kFtpProfile ? pages::kFtpSettings : pages::kSummary;
}

std::optional<std::string> tcpipSettingsFailure(const TcpipSettings& s) {
    if (s.automatic) return std::nullopt;
    if (!isValidAddressFormatCompletely(s.address)) return "STR_ERR_INVALID_IP";
    if (!isValidMaskOfAddress(s.mask)) return "STR_ERR_MASK";
    if (s.gateway && !isValidAddressFormatCompletely(s.gatewayAddress)) return "STR_ERR_INVALID_GATEWAY";
    if (s.dns && !isValidAddressFormatCompletely(s.dnsAddress)) return "STR_ERR_INVALID_DNS";
    return std::nullopt;
}

TcpipSettings tcpipSettingsOf(const ConnectionProfile* profile, bool newProfile) {
    TcpipSettings s;
    s.automatic = newProfile || !profile || (profile->tcpipFlags() & kObtainFlags) != 0;
    if (s.automatic) return s;
    s.gateway = profile->tcpipFlags() & kGatewayFlag;
    s.dns = profile->tcpipFlags() & kDnsFlag;
    s.address = profile->ipAddressText();
    s.mask = profile->subnetMaskText();
    s.gatewayAddress = profile->defaultGatewayText();
    s.dnsAddress = profile->dnsServerText();
    return s;
}

void storeTcpipSettings(const TcpipSettings& s, ConnectionProfile& profile) {
    if (s.automatic) {
        profile.setTcpipFlags(kObtainFlags);
        return;
    }
    int flags = 0;
    profile.setIpAddress(s.address);
    profile.setSubnetMask(s.mask);
    if (s.dns) {
        profile.setDnsServer(s.dnsAddress);
        flags |= kDnsFlag;
    }
    if (s.gateway) {
        profile.setDefaultGateway(s.gatewayAddress);
        flags |= kGatewayFlag;
    }
    profile.setTcpipFlags(flags);
}

}  // namespace lumetra
