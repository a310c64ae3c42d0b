// The identifiers of the wizard's pages that its rules lead to.
#pragma once

namespace lumetra::pages {

inline constexpr int kWelcome = 100;
inline constexpr int kSelectHardware = 150;
inline constexpr int kConnectCamera = 200;
inline constexpr int kCameraMissing = 210;
inline constexpr int kEnterPassword = 300;
inline constexpr int kSelectAction = 400;
inline constexpr int kLoadingProfiles = 410;
inline constexpr int kSelectPrinter = 520;
inline constexpr int kDestinationFolder = 550;
inline constexpr int kChangePassword = 600;
inline constexpr int kSelectProfile = 700;
inline constexpr int kProfileName = 800;
inline constexpr int kWirelessSettings = 1100;
inline constexpr int kTcpipSettings = 1200;
inline constexpr int kFtpSettings = 1300;
inline constexpr int kSummary = 1400;
inline constexpr int kResult = 1500;
inline constexpr int kPairingStart = 2000;
inline constexpr int kEasySetupStart = 2200;

}  // namespace lumetra::pages
