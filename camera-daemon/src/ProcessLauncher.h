// Starts what the device manager asks for, one job after the other on a
// thread of its own, so that no lock is held while a child runs.
#pragma once

#include "AppLauncher.h"

#include <orvel/mutex.h>

#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace nimbrel {

struct LauncherSettings {
    std::filesystem::path ownPath;          // the daemon's executable, for its module commands
    std::filesystem::path modulePath;       // the Image Capture module bundle
    std::filesystem::path messageToolPath;  // the message tool's executable
    std::vector<std::string> environment;   // the daemon's environment, "NAME=value"
    std::function<std::optional<uid_t>()> consoleUid;
};

class ProcessLauncher : public AppLauncher {
public:
    explicit ProcessLauncher(LauncherSettings settings);
    // Runs the jobs still queued, then ends the thread.
    ~ProcessLauncher() override;

    void Launch(const LaunchTarget& target) override;
    void StartIcaModule() override;
    void StopIcaModule(const std::wstring& devicePath) override;
    // Waits until every queued job has run.
    void Drain();

private:
    void Queue(std::function<void()> job);
    void RunJobs();
    // The next job to run (marked busy), or nothing once stopping with an empty queue.
    std::function<void()> NextJob();
    bool RunHandlerCommand(const LaunchTarget& target);
    bool SendToolMessage(int message);

    const LauncherSettings m_settings;
    orvel::Mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_jobs ORVEL_GUARDED_BY(m_mutex);
    bool m_busy ORVEL_GUARDED_BY(m_mutex) = false;
    bool m_stopping ORVEL_GUARDED_BY(m_mutex) = false;
    std::thread m_thread;
};

}  // namespace nimbrel
