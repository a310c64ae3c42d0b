/*
 * Finds the module's processes by the path of the executable in its bundle, then starts, notifies
 * or ends them. Starting goes through the bundle's launcher, waits for the module's process to
 * appear and then sends it the launch message; stopping messages each running module, and quitting
 * signals one and waits for it to go.
 */
#include "ModuleCommands.h"

#include "DaemonLog.h"
#include "ModuleMessages.h"
#include "orvel/processes.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <system_error>
#include <thread>

namespace nimbrel {

namespace {

using namespace std::chrono_literals;

// A missing bundle reads as "file not found", as the module's error codes do.
constexpr int kFileNotFound = -43;

// The predicate is tested before the clock, so it runs at least once and a success after the last
// sleep still counts.
template <typename Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// Signal 0 only tests for the process; EPERM means it exists but this user may not signal it.
bool Exists(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

// stem drops the extension: "Cam.app" leads to "Cam.app/Contents/MacOS/Cam".
std::filesystem::path ModuleExecutable(const std::filesystem::path& bundle) {
    return bundle / "Contents/MacOS" / bundle.stem();
}

int StartIcaCommand(const std::filesystem::path& bundle) {
    std::error_code error;
    if (!std::filesystem::is_directory(bundle, error)) {
        ErrorLog("Nimbrel: error launch failed, err = %d\n", kFileNotFound);
        return kFileNotFound;
    }
    orvel::SpawnRequest request;
    request.program = bundle / "Contents/Frameworks/OvtKavrelAutoLauncher";
    try {
        if (orvel::runProcess(request) != 0) return 0;  // the launcher decided not to start the module
    } catch (const std::system_error&) {
        return 0;
    }
    std::filesystem::path executable = ModuleExecutable(bundle);
    std::vector<orvel::ProcessInfo> modules;
    // The lambda stores each search in modules, so the last result is still there after the wait.
    WaitUntil([&] { return !(modules = orvel::findProcesses(executable)).empty(); }, 2s);
    if (modules.empty()) {
        ErrorLog("Nimbrel: error launch failed, err = %d\n", kFileNotFound);
        return kFileNotFound;
    }
    DebugLog("Nimbrel:     Kavrel process found, sending event ...");
    return SendModuleMessage(modules.front(), ModuleMessage::Launch, {});
}

int StopIcaCommand(const std::filesystem::path& moduleBundle, const std::string& devicePath) {
    int result = 0;
    for (const orvel::ProcessInfo& module : orvel::findProcesses(ModuleExecutable(moduleBundle))) {
        result = SendModuleMessage(module, ModuleMessage::DropDevice, devicePath);
        DebugLog("Nimbrel:    stopICA event sent");
    }
    return result;
}

// Returns -1 when no module was running, and 0 once the signal was tried, even if the process
// outlives the wait.
int QuitIcaCommand(const std::filesystem::path& bundle) {
    std::vector<orvel::ProcessInfo> modules = orvel::findProcesses(ModuleExecutable(bundle));
    if (modules.empty()) return -1;
    pid_t pid = modules.front().pid;
    kill(pid, SIGTERM);
    DebugLog("Nimbrel: QuitDeviceModulePid event sent");
    // The module gets up to 3 s to end.
    WaitUntil([pid] { return !Exists(pid); }, 3s);
    return 0;
}

}  // namespace nimbrel
