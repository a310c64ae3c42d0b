/*
 * Runs launch requests one at a time on a worker thread. The public calls only queue a function;
 * RunJobs takes each from NextJob and runs it with the mutex released, so callers never wait for a
 * child unless they call Drain. One mutex guards the queue and the busy and stopping flags, and
 * one condition variable announces changes to all of them.
 */
#include "ProcessLauncher.h"

#include "CameraEnvironment.h"
#include "DaemonLog.h"
#include "ModuleMessages.h"
#include "Ptpipstorage/FNString.h"
#include "orvel/processes.h"
#include "orvel/users.h"

#include <unistd.h>

#include <system_error>

namespace nimbrel {

namespace {

// Turns a failed start into -1. The exception must not leave the job, since one that escapes the
// worker thread ends the whole daemon.
int Run(const orvel::SpawnRequest& request) {
    try {
        return orvel::runProcess(request);
    } catch (const std::system_error& error) {
        ErrorLog("Nimbrel: cannot start %s: %s", request.program.c_str(), error.what());
        return -1;
    }
}

}  // namespace

// The thread starts using the mutex, queue and flags at once, which works because m_thread is
// declared after them and so is built last.
ProcessLauncher::ProcessLauncher(LauncherSettings settings)
    : m_settings(std::move(settings)), m_thread(&ProcessLauncher::RunJobs, this) {}

ProcessLauncher::~ProcessLauncher() {
    {
        orvel::MutexLock lock(m_mutex);
        m_stopping = true;
    }
    // The worker and callers of Drain wait on the same condition variable, so all of them are
    // woken and each tests its own condition.
    m_changed.notify_all();
    m_thread.join();
}

void ProcessLauncher::Queue(std::function<void()> job) {
    {
        orvel::MutexLock lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_changed.notify_all();
}

void ProcessLauncher::Drain() {
    orvel::MutexLock lock(m_mutex);
    // A job leaves the queue before it runs, so an empty queue alone does not mean the work is
    // done. Calling this from inside a job would wait forever, as that job keeps m_busy set.
    m_changed.wait(lock.native(), [this]() ORVEL_REQUIRES(m_mutex) { return m_jobs.empty() && !m_busy; });
}

std::function<void()> ProcessLauncher::NextJob() {
    orvel::MutexLock lock(m_mutex);
    // Asking for the next job means the previous one has finished; this is what releases Drain.
    m_busy = false;
    m_changed.notify_all();
    m_changed.wait(lock.native(), [this]() ORVEL_REQUIRES(m_mutex) { return m_stopping || !m_jobs.empty(); });
    // Stopping is tested only through the empty queue, so jobs queued before the destructor still
    // run.
    if (m_jobs.empty()) return {};  // stopping, and nothing left to run
    std::function<void()> job = std::move(m_jobs.front());
    m_jobs.pop_front();
    m_busy = true;
    return job;
}

void ProcessLauncher::RunJobs() {
    while (std::function<void()> job = NextJob()) job();
}

void ProcessLauncher::Launch(const LaunchTarget& target) {
    // The target is copied into the job, which may run after the caller's object is gone.
    Queue([this, target] {
        // Zero selects the handler's shell command; another value is the number to pass to the
        // message tool.
        int message = MessageToolCase(target.command, target.appProtocol);
        bool ok = message == 0 ? RunHandlerCommand(target) : SendToolMessage(message);
        if (ok)
            InfoLog("Nimbrel: launch %s: done", target.command.c_str());
        else
            WarningLog("Nimbrel: launch %s: failed", target.command.c_str());
    });
}

bool ProcessLauncher::RunHandlerCommand(const LaunchTarget& target) {
    // Running the handler line's own text through the shell is its job; the
    // camera's data reaches it only through the environment.
    orvel::SpawnRequest request;
    request.program = "/bin/sh";
    request.arguments = {"-c", target.command};
    request.environment = CameraEnvironment(m_settings.environment, target);
    return Run(request) == 0;
}

bool ProcessLauncher::SendToolMessage(int message) {
    std::string number = std::to_string(message);
    std::vector<orvel::ProcessInfo> running = orvel::findProcesses(m_settings.messageToolPath);
    // A tool that already runs gets the number as a message; otherwise one is started with the
    // number as its argument.
    if (!running.empty()) return SendModuleMessage(running.front(), ModuleMessage::ToolMessage, number) == 0;
    std::optional<uid_t> console = m_settings.consoleUid ? m_settings.consoleUid() : std::nullopt;
    std::optional<orvel::UserAccount> user = console ? orvel::userAccountById(*console) : std::nullopt;
    if (!user) return false;
    orvel::SpawnRequest request;
    request.program = m_settings.messageToolPath;
    request.arguments = {number};
    request.environment = m_settings.environment;
    // A user is set only when it differs from the daemon's own effective uid.
    if (user->uid != geteuid()) request.user = user;
    try {
        orvel::spawnProcess(request);  // the tool runs on in the background
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void ProcessLauncher::StartIcaModule() {
    Queue([this] {
        std::optional<uid_t> console = m_settings.consoleUid ? m_settings.consoleUid() : std::nullopt;
        if (!console || *console == 0) return;  // the module serves a user at the console
        orvel::SpawnRequest request;
        // The daemon's own executable is run again with a command, so the module work happens in a
        // child process.
        request.program = m_settings.ownPath;
        request.arguments = {"startICA", m_settings.modulePath.string()};
        request.environment = m_settings.environment;
        Run(request);
    });
}

void ProcessLauncher::StopIcaModule(const std::wstring& devicePath) {
    Queue([this, devicePath] {
        orvel::SpawnRequest request;
        request.program = m_settings.ownPath;
        request.arguments = {"stopICA", FNString(devicePath.c_str()).Text()};
        request.environment = m_settings.environment;
        Run(request);
    });
}

}  // namespace nimbrel
