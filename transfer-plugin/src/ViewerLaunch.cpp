#include "ViewerLaunch.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include <orvel/processes.h>

namespace ovt {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kExitWait{2};
constexpr std::chrono::milliseconds kExitPoll{10};

// A program started for the user gets the user's session places, not the
// storage server's environment.
std::vector<std::string> SessionEnvironment(const orvel::UserAccount& user) {
    const std::string runtime = "/run/user/" + std::to_string(user.uid);
    std::vector<std::string> environment = {
        "HOME=" + user.home.string(), "USER=" + user.name,
        "LOGNAME=" + user.name,       "PATH=/usr/local/bin:/usr/bin:/bin",
        "XDG_RUNTIME_DIR=" + runtime, "DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime + "/bus",
    };
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "LANG"}) {
        if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
    }
    return environment;
}

}  // namespace

ViewerLauncher::~ViewerLauncher() { ReapFinished(); }

std::optional<fs::path> ViewerLauncher::ChosenProgram(int showWithApp) const {
    if (showWithApp != 0 && showWithApp != 1) return std::nullopt;
    const fs::path& program = showWithApp == 0 ? commands_.viewer : commands_.rawEditor;
    if (IsInstalledProgram(program)) return program;
    if (IsInstalledProgram(commands_.opener)) return commands_.opener;
    return std::nullopt;
}

bool ViewerLauncher::Open(const fs::path& program, const fs::path& file,
                          const std::optional<orvel::UserAccount>& user) {
    if (!user) return false;
    ReapFinished();
    orvel::SpawnRequest request;
    request.program = program;
    request.arguments = {file.string()};
    request.environment = SessionEnvironment(*user);
    request.user = user;
    request.workingFolder = "/";
    pid_t pid;
    try {
        pid = orvel::spawnProcess(request);
    } catch (const std::system_error&) {
        return false;
    }
    // A launcher hands the file over and exits: its status says whether it
    // did. A program still running after the wait is showing the file itself.
    const auto deadline = std::chrono::steady_clock::now() + kExitWait;
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (ended < 0 && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(kExitPoll);
    }
    orvel::MutexLock guard(lock_);
    started_.push_back(pid);
    return true;
}

bool ViewerLauncher::Reveal(const fs::path& folder, const std::optional<orvel::UserAccount>& user) {
    if (!IsInstalledProgram(commands_.opener)) return false;
    return Open(commands_.opener, folder, user);
}

// Programs keep running after they took their file; those that ended are
// collected so that none stays behind as a zombie of the storage server.
void ViewerLauncher::ReapFinished() {
    orvel::MutexLock guard(lock_);
    std::erase_if(started_, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

}  // namespace ovt
