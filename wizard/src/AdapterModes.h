// The numbers the adapter and page 150 speak in: the hardware the user chose (the setting mode),
// the adapter's profile modes, a profile's current modes and the adapter's capability levels.
#pragma once

namespace lumetra {

// The setting modes, by the tag of their row on page 150.
inline constexpr int kFileSettingMode = 0;  // a profile read from a file
inline constexpr int kLm8SettingMode = 1;
inline constexpr int kLm9SettingMode = 2;
inline constexpr int kCameraEthernetSettingMode = 3;  // the camera's own Ethernet

// The adapter's profile modes.
inline constexpr int kCameraEthernetProfileMode = 0;
inline constexpr int kLm9ProfileMode = 1;
inline constexpr int kLm8ProfileMode = 2;

// A profile's current modes.
inline constexpr int kPcCurrentMode = 1;
inline constexpr int kHttpServerCurrentMode = 7;

// The adapter's capability level (possession faculty) of an adapter without the HTTP server.
inline constexpr int kNoHttpServerFaculty = 2;

}  // namespace lumetra
