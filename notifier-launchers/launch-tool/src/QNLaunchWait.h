// Waits, on a run loop, for a notifier just started: until its service socket is there, it ends,
// or a minute has passed on the loop's clock.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "orvel/processes.h"
#include "orvel/run_loop.h"
#include "orvel/unique_fd.h"

namespace qnlaunch {

class QNLaunchWait {
public:
    enum class Outcome { Up, Ended, Timeout };
    static constexpr auto kLimit = std::chrono::seconds(60);

    // `child` is the started notifier, reaped here when it ends. Throws std::system_error when
    // the socket's folder cannot be watched.
    QNLaunchWait(orvel::RunLoop& loop, std::filesystem::path socket, pid_t child,
                 std::function<void(Outcome)> done);
    ~QNLaunchWait();
    QNLaunchWait(const QNLaunchWait&) = delete;
    QNLaunchWait& operator=(const QNLaunchWait&) = delete;

private:
    void finish(Outcome outcome);
    void checkSocket();

    orvel::RunLoop& loop_;
    const std::filesystem::path socket_;
    std::function<void(Outcome)> done_;
    orvel::UniqueFd inotify_;
    orvel::RunLoop::SourceId folderSource_ = 0;
    std::shared_ptr<orvel::Timer> deadline_;
    std::unique_ptr<orvel::ChildExitWatch> child_;
    bool finished_ = false;
};

}  // namespace qnlaunch
