#include "PluginEnvironment.h"

#include <sys/statvfs.h>

#include <memory>

#include <orvel/console_user_watch.h>

#include "OvtPictureChoices/ViewerConfiguration.h"

namespace ovt {

PluginEnvironment PluginEnvironment::System() {
    PluginEnvironment environment;
    // Asked for every picture (is the session's user still at the console?): looked up again
    // only once a login changed.
    environment.consoleUser = [watch = std::make_shared<orvel::ConsoleUserWatch>()] {
        return watch->current();
    };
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
