// The rules of the hardware choice (page 150): which choices the camera's hardware flags leave on,
// the choice that takes the place of one turned off, the choice a visit starts with, where Next
// leads and the error line of a profile file that cannot be used.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace lumetra {

// The hardware-type flags before the adapter was asked: every choice passes.
inline constexpr int kAllHardwareFlags = 255;

// Whether the hardware-type answer leaves `settingMode` on: the profile file always, the camera's
// own Ethernet never after a failed query.
bool hardwareAllowed(int settingMode, int flags, bool answered);

// The choice that takes the place of one turned off: the first of the camera's Ethernet, LM9, LM8
// and the file that `enabled` still offers; none when none is.
std::optional<int> replacementSettingMode(const std::function<bool(int settingMode)>& enabled);

// The choice a visit starts with: the file again after a file was read (`editMode` imported),
// the camera's Ethernet before anything was chosen, else the last choice.
int initialSettingMode(int settingMode, int editMode);

// Where Next leads and the window's forward target; none for a mode that is no choice.
struct HardwareRoute {
    std::optional<int> next;
    std::optional<int> forward;
};
std::optional<HardwareRoute> hardwareRoute(int settingMode, bool fileChosen);

// The text key of the error line for a result of the export-file reader; none for success and
// for results it does not know.
std::optional<std::string> profileFileErrorKey(int readResult);

}  // namespace lumetra
