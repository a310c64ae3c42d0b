#include "PluginEnvironment.h"

#include <sys/statvfs.h>

#include "OvtPictureChoices/ViewerConfiguration.h"

namespace ovt {

PluginEnvironment PluginEnvironment::System() {
    PluginEnvironment environment;
    environment.consoleUser = [] { return orvel::consoleUser(); };
    environment.freeBytes = [](int folder) -> std::optional<uint64_t> {
        struct statvfs volume {};
        if (fstatvfs(folder, &volume) != 0) return std::nullopt;
        return static_cast<uint64_t>(volume.f_bavail) * volume.f_frsize;
    };
    environment.now = [] { return std::time(nullptr); };
    environment.viewerConfiguration = ViewerConfigurationFile();
    return environment;
}

}  // namespace ovt
