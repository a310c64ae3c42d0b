// What the plug-in asks of the system, gathered so that a test host can give
// its own answers (a console user, free space, a pause between retries).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>

#include <orvel/users.h>

namespace ovt {

struct PluginEnvironment {
    // The user logged in at the console, if any; asked for every picture.
    std::function<std::optional<orvel::UserAccount>()> consoleUser;
    // Free bytes for an unprivileged user on the volume of an open folder.
    std::function<std::optional<uint64_t>(int folder)> freeBytes;
    // The viewer and raw-editor configuration (see README.md).
    std::filesystem::path viewerConfiguration;
    // The pause between two attempts of a file step.
    std::chrono::milliseconds retryPause{100};
    // The moment written into the stamp.
    std::function<std::time_t()> now;
    // Hands an action to the host's loop; none: the run loop of the thread that
    // created the session, as the host expects.
    std::function<void(std::function<void()>)> performOnHostLoop;
    // Inserts whole blocks at the start of an open file (the in-place stamp):
    // 0 or an errno; none: fallocate's insert-range.
    std::function<int(int file, uint64_t length)> insertRange;

    // The real system: logind's console user, statvfs, the suite's etc/orvel.
    static PluginEnvironment System();
};

}  // namespace ovt
