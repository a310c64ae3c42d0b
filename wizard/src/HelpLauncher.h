// Opening the help book with the desktop's opener without waiting for it: each opener's end is
// watched on the run loop, every one is reaped, and one that failed (it did not start, or ended
// with a failure, as xdg-open does when no browser opens) is told to the caller.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "orvel/run_loop.h"

namespace lumetra {

class HelpLauncher {
public:
    // `failed` hears the page and why it was not shown, on the run loop's thread.
    using Failure = std::function<void(const std::filesystem::path& page, const std::string& reason)>;
    HelpLauncher(orvel::RunLoop& loop, std::filesystem::path opener, Failure failed);
    ~HelpLauncher();
    HelpLauncher(const HelpLauncher&) = delete;
    HelpLauncher& operator=(const HelpLauncher&) = delete;

    // Starts the opener with the page; its process id, or -1 when it could not start (then
    // `failed` has been told already).
    pid_t open(const std::filesystem::path& page);
    // Openers started and not yet ended.
    std::size_t running() const { return watched_.size(); }

private:
    struct Watched {
        int pidfd = -1;
        orvel::RunLoop::SourceId source{};
        std::filesystem::path page;
    };
    void ended(pid_t pid);

    orvel::RunLoop& loop_;
    std::filesystem::path opener_;
    Failure failed_;
    std::map<pid_t, Watched> watched_;
};

}  // namespace lumetra
