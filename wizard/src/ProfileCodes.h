// The codes and flag bits of a connection profile's fields that the profile pages, the summary and
// the easy-setup road read and write.
#pragma once

namespace lumetra {

// Profile type, interface type and LAN mode.
inline constexpr int kFtpProfileType = 2;
inline constexpr int kEthernetOnlyInterface = 1;
inline constexpr int kAdHocLanMode = 1;

// TCP/IP flags; the page writes both obtain bits for an address obtained automatically.
inline constexpr int kTcpipObtainFlags = 0x03;
inline constexpr int kTcpipGatewayFlag = 0x40;
inline constexpr int kTcpipDnsFlag = 0x80;

// FTP flags.
inline constexpr int kFtpPassiveFlag = 0x01;
inline constexpr int kFtpAnonymousFlag = 0x02;
inline constexpr int kFtpSftpFlag = 0x08;
inline constexpr int kFtpProxyFlag = 0x80;

}  // namespace lumetra
