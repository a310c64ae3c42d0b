/*
 * Holds two process-wide settings and maps the capability level to a dataset version. The values
 * are plain integers without locking.
 */
#include "Adapter/SessionModes.h"

namespace lumetra::sessionModes {
namespace {

int g_capabilityLevel = 0;
int g_settingMode = 0;

}  // namespace

int capabilityLevel() { return g_capabilityLevel; }
void setCapabilityLevel(int level) { g_capabilityLevel = level; }
int settingMode() { return g_settingMode; }
void setSettingMode(int mode) { g_settingMode = mode; }

// Levels other than 0, 1, 2 and 4 keep the version passed in.
int datasetVersionFor(int level, int current) {
    if (level == 0 || level == 1) return 100;
    if (level == 2 || level == 4) return 300;
    return current;
}

}  // namespace lumetra::sessionModes
