/*
 * Carries the TCP/IP settings between the page's struct and the profile, and judges them in two
 * passes: the first decides whether there is a next page, the second names the first error. The
 * automatic switch cuts all four functions short, so typed addresses are then neither checked nor
 * stored.
 */
#include "TcpipSettings.h"

#include "Adapter/ConnectionProfile.h"
#include "AddressMask.h"
#include "LMAddressExtention.h"
#include "PageIdentifiers.h"
#include "ProfileCodes.h"

namespace lumetra {

std::optional<int> tcpipSettingsNextPage(const TcpipSettings& s, int profileType) {
    // The gateway and DNS texts count only while their switch is on, so a half-typed address
    // behind a switch that is off does not hold Next back.
    const bool complete =
        s.automatic || (isValidAddressFormatCompletely(s.address) && isValidAddressFormatCompletely(s.mask) &&
                        (!s.gateway || isValidAddressFormatCompletely(s.gatewayAddress)) &&
                        (!s.dns || isValidAddressFormatCompletely(s.dnsAddress)));
    if (!complete) return std::nullopt;
    return profileType == kFtpProfileType ? pages::kFtpSettings : pages::kSummary;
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
    // The null test comes before the flags are read, so a missing profile is not dereferenced. One
    // bit of kTcpipObtainFlags is enough for automatic.
    s.automatic = newProfile || !profile || (profile->tcpipFlags() & kTcpipObtainFlags) != 0;
    if (s.automatic) return s;
    s.gateway = profile->tcpipFlags() & kTcpipGatewayFlag;
    s.dns = profile->tcpipFlags() & kTcpipDnsFlag;
    s.address = profile->ipAddressText();
    s.mask = profile->subnetMaskText();
    s.gatewayAddress = profile->defaultGatewayText();
    s.dnsAddress = profile->dnsServerText();
    return s;
}

void storeTcpipSettings(const TcpipSettings& s, ConnectionProfile& profile) {
    if (s.automatic) {
        profile.setTcpipFlags(kTcpipObtainFlags);
        return;
    }
    // Built from zero and not from the profile's present flags, so a switch that is now off leaves
    // its bit out.
    int flags = 0;
    profile.setIpAddress(s.address);
    profile.setSubnetMask(s.mask);
    if (s.dns) {
        profile.setDnsServer(s.dnsAddress);
        flags |= kTcpipDnsFlag;
    }
    if (s.gateway) {
        profile.setDefaultGateway(s.gatewayAddress);
        flags |= kTcpipGatewayFlag;
    }
    profile.setTcpipFlags(flags);
}

}  // namespace lumetra
