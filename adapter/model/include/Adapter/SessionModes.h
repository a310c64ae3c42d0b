// The two controller values that the profile model follows: the adapter's capability level (it
// picks the profile dataset version) and the setting mode chosen on the hardware page (it picks
// some display texts). The controller keeps them here; main thread only.
#pragma once

namespace lumetra::sessionModes {

int capabilityLevel();
void setCapabilityLevel(int level);
int settingMode();
void setSettingMode(int mode);

// The dataset version the capability level asks for: 100 for 0 and 1, 300 for 2 and 4, else
// `current` unchanged.
int datasetVersionFor(int capabilityLevel, int current);

}  // namespace lumetra::sessionModes
