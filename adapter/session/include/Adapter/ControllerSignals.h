// The notifications the controller posts when a command's outcome is back on the main thread. Each
// carries a SignalPayload as its user info and the controller as its sender.
#pragma once

#include <cstddef>
#include <optional>

namespace lumetra {

// The payload array: a success flag and, for some operations, an integer; the released-camera
// notification carries neither.
struct SignalPayload {
    std::optional<bool> ok;
    std::optional<int> value;
    std::size_t count() const { return (ok ? 1 : 0) + (value ? 1 : 0); }
    bool operator==(const SignalPayload&) const = default;
};

namespace signals {
inline constexpr const char* kCameraFound = "sgnl_CameraFound";
inline constexpr const char* kCameraReleased = "sgnl_CameraReleased";
inline constexpr const char* kPasswordReset = "sgnl_PasswordReset";
inline constexpr const char* kChangePassword = "sgnl_ChangePassword";
inline constexpr const char* kAuthenticate = "sgnl_Authenticate";
inline constexpr const char* kReadResponderCfg = "sgnl_ReadResponderCfg";
inline constexpr const char* kReadProfile = "sgnl_ReadProfile";
inline constexpr const char* kSaveProfile = "sgnl_SaveProfile";
inline constexpr const char* kEditProfile = "sgnl_EditProfile";
inline constexpr const char* kDeleteProfile = "sgnl_DeleteProfile";
inline constexpr const char* kGetWizardMode = "sgnl_GetWizardMode";
inline constexpr const char* kCompletePairing = "sgnl_CompleteParing";
inline constexpr const char* kSetProfileMode = "sgnl_SetProfileMode";
inline constexpr const char* kGetProfileMode = "sgnl_GetProfileMode";
inline constexpr const char* kGetNetworkHardwareType = "sgnl_GetNetworkHardwareType";
inline constexpr const char* kGetPossessionFaculty = "sgnl_GetPossessionFaculty";
}  // namespace signals

}  // namespace lumetra
