// OvPtpipStorage: serves one network camera for one camera session. Started
// by the enumeration daemon with the camera in the environment (peDevicePath,
// peDeviceID, peFriendlyName) and the transfer plug-in after -plugin.
#include "FNInstanceManagerMac.h"
#include "SleepMs.h"
#include "StorageServer.h"

#include "FNCmdLineParser.h"
#include "FNFileUtils.h"
#include "FNLogger.h"

#include "orvel/log.h"
#include "orvel/paths.h"
#include "orvel/run_loop.h"
#include "orvel/signal_watch.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

namespace storage {

namespace fs = std::filesystem;

namespace {

constexpr int32_t kLogLevel = 5;
constexpr int32_t kLogTrimSize = 500000;
// How long queued stores may take after a termination request (systemd stop,
// logout) before the process ends anyway; what is left then is handed to the
// plug-in at the next start.
constexpr long kDefaultStopSeconds = 30;
constexpr long kMaxStopSeconds = 3600;

bool g_noResponse = false;  // dbg_norsp

struct Environment {
    const char* name;
    const char* value;
};

const char* Show(const char* value) { return value ? value : "(not set)"; }

[[noreturn]] void SleepForever() {
    for (;;) SleepMs(1000);
}

bool QuitRequestHandler(void* context) {
    FN_LOG_INFO("QuitRequestHandler : handler called");
    auto* server = static_cast<FNStorageServer*>(context);
    if (g_noResponse) {
        FN_LOG_INFO("DBG: Simulated NO RESPONSE ... ");
        SleepForever();
    }
    if (server->StillRunning(0))
        server->Stop();
    else
        FN_LOG_INFO("QuitRequestHandler : StorageServr was not running");
    return true;
}

// The signals that end the session in order, heard on the main thread's loop.
// Made before any other thread starts, so that every thread leaves them to the
// loop; the main thread looks for them between its turns.
class TerminationSignals {
public:
    explicit TerminationSignals(orvel::RunLoop& loop)
        : m_loop(loop), m_watch(loop, {SIGTERM, SIGINT, SIGHUP}, [this](int signal) {
              if (m_pending == 0) m_pending = signal;
          }) {}

    // The pending termination signal, or 0. Takes in what arrived since the
    // loop's last turn first.
    int Take() {
        m_loop.runOnce(orvel::Duration::zero());
        return std::exchange(m_pending, 0);
    }

private:
    orvel::RunLoop& m_loop;
    int m_pending = 0;
    orvel::SignalWatch m_watch;
};

long StopSeconds(const FNCmdLineParser& options) {
    const char* value = options.Lookup("stop_seconds");
    if (!value) return kDefaultStopSeconds;
    char* end = nullptr;
    long seconds = std::strtol(value, &end, 10);
    if (*value && *end == 0 && seconds >= 0 && seconds <= kMaxStopSeconds) return seconds;
    FN_LOG_ERROR("-stop_seconds '%s' is not a number of seconds from 0 to %ld; %ld is used", value,
                 kMaxStopSeconds, kDefaultStopSeconds);
    return kDefaultStopSeconds;
}

// Runs the session until its thread ends. A termination signal cancels the
// transaction in progress and lets the plug-in finish what it has queued for
// at most `stopSeconds`.
void RunSession(FNStorageServer& server, FNInstanceManager& manager, TerminationSignals& signals,
                long stopSeconds) {
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> deadline;
    // The loop's turns last up to 100 ms; the session's end cuts the turn
    // short, so the program ends with its session, not up to a turn later.
    orvel::RunLoop& loop = orvel::RunLoop::current();
    server.SetEndAction([&loop] { loop.perform([] {}); });
    server.Start();
    while (!server.WaitForEnd(0)) {
        manager.Idle();
        if (!deadline) {
            if (int signal = signals.Take()) {
                FN_LOG_INFO("Signal %d : ending the session", signal);
                server.CancelAndRequestStop();
                deadline = Clock::now() + std::chrono::seconds(stopSeconds);
            }
        } else if (Clock::now() >= *deadline) {
            FN_LOG_ERROR(
                "The session did not end within %ld s; what is not stored goes to the plug-in at the next "
                "start.",
                stopSeconds);
            FN_LOG_INFO("----- Application finished. -----");
            std::_Exit(0);
        }
    }
}

// The test and demo override of the root of every fixed place comes from the
// command line only; it must be known before the log is opened. A relative
// folder is taken from the working folder now: the plug-in and the places
// below need absolute paths. False when it cannot be made absolute.
bool TakeRootOverride(int argc, const char* const* argv) {
    FNCmdLineParser early;
    early.Parse(argc, argv);
    const char* root = early.Lookup("root");
    if (!root || !*root) return true;
    std::error_code error;
    const fs::path absolute = fs::absolute(root, error);
    if (error) {
        std::fprintf(stderr, "OvPtpipStorage: -root '%s' cannot be made absolute: %s\n",
                     orvel::escapedForLog(root).c_str(), error.message().c_str());
        return false;
    }
    orvel::paths::setRoot(absolute);
    return true;
}

fs::path InstanceFolder() { return orvel::paths::runFolder() / "PtpipStorage"; }

// Received objects wait here; it survives reboots so an interrupted object resumes.
void SetUpTemporaryFolder() {
    fs::path folder = orvel::paths::systemStateFolder() / "PtpipStorage";
    std::error_code error;
    fs::create_directories(folder.parent_path(), error);
    if (!SetTemporaryFolder(FNWideString(folder.c_str())))
        FN_LOG_ERROR("Temporary folder '%s' is not usable.", folder.c_str());
}

constexpr char kUsage[] =
    "Usage: OvPtpipStorage -plugin BUNDLE [-root FOLDER] [-stop_seconds N]\n"
    "Serves one network camera for one camera session: receives its pictures and hands\n"
    "each to the transfer plug-in BUNDLE. The camera daemon starts it with the camera in\n"
    "the environment: peDevicePath (ptpip://HOST:PORT/{GUID}), peDeviceID and\n"
    "peFriendlyName; peTransport may name another transport bundle.\n"
    "  -root FOLDER      keep every fixed place (log, state, run folder) below FOLDER\n"
    "  -stop_seconds N   after a termination signal, let the plug-in finish what it has\n"
    "                    queued for up to N seconds (0 to 3600; 30)\n"
    "Exits 0 once its session ran, 1 when it could not serve the camera (why, on standard\n"
    "error).\n";

// The whole run, from the command line to the exit status.
int Run(int argc, char** argv) {
    // Before anything is opened or written.
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    TerminationSignals signals(orvel::RunLoop::current());
    const char* const* args = argv;
    if (!TakeRootOverride(argc, args)) return 1;
    fs::path logPath = orvel::paths::systemLogsFolder() / "PtpipStorage.log";
    FNLogger::Instance().Setup(kLogLevel, logPath.c_str(), kLogTrimSize);
    FN_LOG_INFO("----- Application started. -----");

    const char* transport = std::getenv("peTransport");
    Environment environment[] = {
        {"peAppProtocol", std::getenv("peAppProtocol")},
        {"peDeviceID", std::getenv("peDeviceID")},
        {"peDevicePath", std::getenv("peDevicePath")},
        {"peEventType", std::getenv("peEventType")},
        {"peFriendlyName", std::getenv("peFriendlyName")},
        {"peProductID", std::getenv("peProductID")},
        {"peVendorID", std::getenv("peVendorID")},
        {"peTransport", transport ? transport : "Ptpsock.framework"},
    };
    for (const Environment& variable : environment) FN_LOG_INFO("%s=%s", variable.name, Show(variable.value));
    const char* deviceID = environment[1].value;
    const char* devicePath = environment[2].value;
    const char* friendlyName = environment[4].value;

    FNCmdLineParser options;
    const char* plugin = nullptr;
    bool mayStart = false;
    // Why the run exits 1, said in one line on standard error (the log file is written only when
    // it exists).
    const char* failure = "the command line could not be read (see OvPtpipStorage --help)";
    if (devicePath && deviceID && friendlyName) {
        for (int i = 1; i < argc; ++i) FN_LOG_INFO("Raw param: [%s]", argv[i]);
        if (!options.Parse(argc, args)) {
            FN_LOG_ERROR("ParseCmdLine failed.");
        } else {
            FN_LOG_INFO("FNCmdLineParser::Parse OK, returned list (%d elements) :", options.Count());
            for (int32_t i = 0; i < options.Count(); ++i)
                FN_LOG_INFO("Param [%s] = [%s]", options.NameAt(i), options.ValueAt(i));
            plugin = options.Lookup("plugin");
            if (plugin)
                mayStart = true;
            else
                FN_LOG_ERROR("CmdLine 'plugin' parameter not found.");
            failure = "no -plugin PATH given";
        }
    } else {
        FN_LOG_INFO("Missing device information.");
        failure =
            "the device information (peDevicePath, peDeviceID, peFriendlyName in the environment) is missing";
    }

    auto manager = std::make_unique<FNInstanceManagerMac>(InstanceFolder());
    if (options.Lookup("dbg_noinit")) {
        FN_LOG_INFO("DBG: Simulated hang befor initialization ... ");
        SleepForever();
    }
    g_noResponse = options.Lookup("dbg_norsp") != nullptr;
    if (options.Lookup("dbg_semlock")) manager->HoldLockForever();
    bool noConnection = options.Lookup("dbg_noconn") != nullptr;
    const long stopSeconds = StopSeconds(options);
    // A run that could not do its work says so to whoever started it; a session
    // that ran exits 0 however it ended, as does one left to another instance.
    int exitStatus = mayStart ? 0 : 1;

    // Without its quit-request socket, its lock or the list of running instances it
    // could neither make way for a newer instance nor ask an older one to: no session.
    if (mayStart && !(manager->Init(FNWideString(deviceID)) && manager->CheckInstances())) {
        exitStatus = 1;
        failure = "the single-instance check could not be set up (see the log)";
    } else if (mayStart && !noConnection && !signals.Take()) {
        SetUpTemporaryFolder();
        auto server = std::make_unique<FNStorageServer>();
        manager->m_quitCallback = QuitRequestHandler;
        manager->m_quitContext = server.get();
        server->SetTransportDll(FNWideString(environment[7].value));
        server->SetPluginDll(FNWideString(plugin));
        server->SetDeviceName(FNWideString(devicePath));
        server->SetDeviceID(FNWideString(deviceID));
        server->SetFriendlyName(FNWideString(friendlyName));
        RunSession(*server, *manager, signals, stopSeconds);
        manager->m_quitCallback = nullptr;
        if (server->OpenFailed()) {
            exitStatus = 1;
            failure = "the session could not be opened (plug-in, transport or camera; see the log)";
        }
        server.reset();
    }

    FN_LOG_INFO("----- Application finished. -----");
    manager.reset();
    if (exitStatus != 0) std::fprintf(stderr, "OvPtpipStorage: %s\n", failure);
    return exitStatus;
}

}  // namespace

}  // namespace storage

int main(int argc, char** argv) { return storage::Run(argc, argv); }
