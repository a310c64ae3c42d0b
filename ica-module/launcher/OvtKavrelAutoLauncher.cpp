// OvtKavrelAutoLauncher: run by "Nimbrel startICA", starts the module unless it runs and returns
// once the module listens for the daemon's messages, so that the launch message is not lost.
// Exit 0: the module runs; 1: it was not started, and one line on standard error says why.
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "Nimbrel/NimbrelConfig.h"
#include "orvel/local_messages.h"
#include "orvel/paths.h"
#include "orvel/processes.h"
#include "orvel/users.h"

namespace {

using namespace std::chrono_literals;

// The module opens its sockets at once; this only bounds a module that hangs at start.
constexpr auto kListenLimit = 10s;

// Whether a server accepts connections at `address` (a bound socket that does not listen yet refuses).
bool Listens(const std::filesystem::path& address) {
    sockaddr_un peer{};
    peer.sun_family = AF_UNIX;
    if (address.native().size() >= sizeof peer.sun_path) return false;
    address.native().copy(peer.sun_path, sizeof peer.sun_path - 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // The connection is closed unused; the server drops it as a broken request.
    bool listening = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0;
    ::close(fd);
    return listening;
}

// Why the module was not started, for whoever ran the launcher (the daemon's journal).
int NotStarted(const std::string& why) {
    std::fprintf(stderr, "OvtKavrelAutoLauncher: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main() {
    // …/Kavrel.app/Contents/Frameworks/OvtKavrelAutoLauncher
    const std::filesystem::path bundle = orvel::ownExecutable().parent_path().parent_path().parent_path();
    const std::filesystem::path module = bundle / "Contents/MacOS" / bundle.stem();
    if (!LoadDriverConfig(bundle.parent_path().c_str()))
        return NotStarted("no usable configuration " + (bundle.parent_path() / "Pirrow.ini").string());
    // Below a test root the suite runs as whoever runs it, root included.
    const bool testRoot = !NimbrelConfiguration().RootFolder.empty();
    if (testRoot) orvel::paths::setRoot(NimbrelConfiguration().RootFolder);

    orvel::SpawnRequest request;
    request.program = module;
    uid_t uid = ::getuid();
    if (uid == 0 && !testRoot) {
        // The module serves the user at the console; with nobody there it has nobody to serve.
        std::optional<orvel::UserAccount> user = orvel::consoleUser();
        if (!user) return NotStarted("nobody is logged in at the console, so the module has nobody to serve");
        uid = user->uid;
        request.user = user;
        request.environment = {"HOME=" + user->home.string(), "USER=" + user->name, "LOGNAME=" + user->name,
                               "PATH=/usr/bin:/bin"};
    } else {
        request.environment = orvel::ownEnvironment();
    }
    if (!orvel::findProcesses(module, uid).empty()) return 0;
    pid_t pid = 0;
    try {
        pid = orvel::spawnProcess(request);
    } catch (const std::exception& error) {
        return NotStarted("cannot start " + module.string() + ": " + error.what());
    }
    const std::filesystem::path address = orvel::localMessageAddress(module.filename().string(), uid, pid);
    const auto deadline = std::chrono::steady_clock::now() + kListenLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (Listens(address)) return 0;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return NotStarted(module.string() + " ended at its start");
        std::this_thread::sleep_for(10ms);
    }
    return NotStarted(module.string() + " did not listen for the daemon's messages within " +
                      std::to_string(kListenLimit.count()) + " s");
}
