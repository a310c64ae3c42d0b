#include "Daemon.h"

#include "AccessPolicy.h"
#include "ControlServer.h"
#include "DaemonLog.h"
#include "DeviceManager.h"
#include "DeviceReports.h"
#include "HandlerMatcher.h"
#include "ModuleCommands.h"
#include "PairedList.h"
#include "ProcessLauncher.h"
#include "Ptpsock/TransportLoader.h"
#include "SingleInstance.h"
#include "TextFile.h"
#include "orvel/paths.h"
#include "orvel/processes.h"
#include "orvel/run_loop.h"
#include "orvel/signal_watch.h"
#include "orvel/users.h"

#include <poll.h>
#include <signal.h>
#include <systemd/sd-daemon.h>
#include <systemd/sd-login.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

namespace nimbrel {

namespace {

// Paired cameras and present ones this daemon keeps at most.
constexpr size_t kMaxPairedDevices = 256;

std::optional<uid_t> ConsoleUid() {
    std::optional<orvel::UserAccount> user = orvel::consoleUser();
    if (!user) return std::nullopt;
    return user->uid;
}

class Daemon : public DaemonControl {
public:
    Daemon(const NimbrelConfig& config, std::filesystem::path ownPath)
        : m_config(config),
          m_ownPath(std::move(ownPath)),
          m_list(config.DeviceList, kMaxPairedDevices),
          m_policy(geteuid(), ConsoleUid),
          m_handlers{config.StackGuid, config.ProtocolVersion, config.RequireExactVersion,
                     config.handlerFolder, geteuid()} {}

    int Run();

    uint32_t OpenDevice(const std::wstring& devicePath) override {
        PtpiDev* device = nullptr;
        uint32_t status = m_transport->vtbl->CreateDev(m_transport, devicePath.c_str(), 0, &device);
        if (status == 0 && device != nullptr) device->vtbl->Release(device);
        return status;
    }
    void Resync() override { m_manager->Resync(); }
    std::wstring TakeStartedDevice() override { return m_manager->GetStartedDevice(); }
    void Quit() override {
        InfoLog("Nimbrel: signal %d received", SIGQUIT);
        m_loop.stop();
    }

private:
    static void DeviceChangeCallback(void* context, const wchar_t* devicePath, const PtpiDeviceDesc* record);
    void Serve();
    void QuitModule();
    void Shutdown();

    const NimbrelConfig& m_config;
    const std::filesystem::path m_ownPath;
    PairedList m_list;
    AccessPolicy m_policy;
    const HandlerSettings m_handlers;
    PtpiTransport* m_transport = nullptr;
    std::unique_ptr<ProcessLauncher> m_launcher;
    std::unique_ptr<CDeviceManager> m_manager;
    std::unique_ptr<ControlServer> m_server;
    std::unique_ptr<DeviceReports> m_reports;
    bool m_callbackRegistered = false;
    bool m_ownsRunFiles = false;  // its pid and port files: removed on every exit
    struct MonitorUnref {
        void operator()(sd_login_monitor* monitor) const { sd_login_monitor_unref(monitor); }
    };
    std::unique_ptr<sd_login_monitor, MonitorUnref> m_loginMonitor;
    orvel::RunLoop m_loop;
};

void Daemon::DeviceChangeCallback(void* context, const wchar_t* devicePath, const PtpiDeviceDesc* record) {
    if (devicePath != nullptr && record != nullptr)
        static_cast<Daemon*>(context)->m_reports->OnDeviceChange(devicePath, record);
}

void Daemon::QuitModule() {
    orvel::SpawnRequest request;
    request.program = m_ownPath;
    request.arguments = {"quitICA", m_config.IcaModule};
    request.environment = orvel::ownEnvironment();
    DebugLog("Nimbrel: executing cmd = %s quitICA %s", m_ownPath.c_str(), m_config.IcaModule.c_str());
    try {
        orvel::runProcess(request);
    } catch (const std::system_error&) {
    }
}

// Until a signal or a quit request stops the loop.
void Daemon::Serve() {
    sd_login_monitor* monitor = m_loginMonitor.get();
    orvel::RunLoop::SourceId logins =
        m_loop.addFdSource(sd_login_monitor_get_fd(monitor), POLLIN, [this, monitor](short) {
            sd_login_monitor_flush(monitor);
            if (std::optional<orvel::UserAccount> user = orvel::consoleUser()) {
                InfoLog("Login Occurred.");
                m_manager->Resync();
            }
        });
    m_loop.run();
    m_loop.removeFdSource(logins);
}

int Daemon::Run() {
    // Another daemon finds the port file written within 2 s of its start.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    // The port file as it is now: a daemon started at the same time has written it meanwhile.
    if (AnotherDaemonRuns(m_ownPath, ReadPortFile(m_config.portFile))) {
        InfoLog("Nimbrel: already running");
        return 0;
    }
    // Console logins make waiting cameras start (logind's session changes);
    // a daemon that cannot hear of them does not run.
    DebugLog("Nimbrel: setupLogoutHook");
    sd_login_monitor* monitor = nullptr;
    if (sd_login_monitor_new("session", &monitor) < 0) {
        ErrorLog("Nimbrel: could not setup system hooks");
        return 0;
    }
    m_loginMonitor.reset(monitor);
    InfoLog("Nimbrel: Starting...\n");
    QuitModule();

    // Before the transport and the control server start their threads, which inherit the mask.
    std::optional<orvel::SignalWatch> signals;
    try {
        signals.emplace(m_loop, std::initializer_list<int>{SIGINT, SIGQUIT, SIGTERM},
                        [this](int) { m_loop.stop(); });
    } catch (const std::system_error&) {
        return 0;
    }
    signal(SIGPIPE, SIG_IGN);

    m_list.Load();
    if (loadTransportFramework(m_config.TransportFramework.c_str(), &m_transport) != 0 ||
        m_transport == nullptr) {
        ErrorLog("Nimbrel: error, can't open PTP Transport module\n");
        Shutdown();
        return 0;
    }
    m_launcher = std::make_unique<ProcessLauncher>(LauncherSettings{
        m_ownPath, m_config.IcaModule,
        orvel::paths::applicationsFolder() / "Lumetra/LMMessage.app/Contents/MacOS/LMMessage",
        orvel::ownEnvironment(), ConsoleUid});
    // A camera waits for a console login rather than store into root's folders; a daemon below a
    // root folder of its own (tests, demos) serves its own user.
    std::function<bool()> someoneLoggedIn;
    if (m_config.RootFolder.empty()) someoneLoggedIn = [] { return ConsoleUid().has_value(); };
    m_manager = std::make_unique<CDeviceManager>(m_transport, m_list, m_handlers, *m_launcher, RetryTimes{},
                                                 std::move(someoneLoggedIn));
    m_server = std::make_unique<ControlServer>(m_list, *this, m_policy, ControlServer::Limits{});
    m_reports = std::make_unique<DeviceReports>(
        m_handlers, m_list, [this] { m_server->BroadcastNotice(); }, *m_manager);
    if (m_transport->vtbl->SetDeviceCallback(m_transport, 1, DeviceChangeCallback, this) != 0) {
        ErrorLog("Nimbrel: error, can't create PTP enumeration object\n");
        Shutdown();
        return 0;
    }
    m_callbackRegistered = true;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(m_config.portFile).parent_path(), error);
    // Without a loopback socket the cameras are still served; only the control protocol is missing.
    // No other daemon of this identifier runs (checked above): the run files are this one's now.
    m_ownsRunFiles = true;
    if (!m_server->Listen(m_config.portFile))
        WarningLog("Nimbrel: no control socket, running without the control protocol\n");
    else if (!m_server->Start()) {
        ErrorLog("Nimbrel: error, can't create server thread\n");
        Shutdown();
        return 0;
    }
    WriteTextFile(m_config.pidFile, std::to_string(getpid()) + "\n");
    sd_notify(0, "READY=1");
    Serve();
    Shutdown();
    return 0;
}

void Daemon::Shutdown() {
    InfoLog("Nimbrel: starting shutdown...\n");
    sd_notify(0, "STOPPING=1");
    // Gone first, so that no client takes the port of a daemon that is ending, nor one that
    // another program holds once it has ended. Only this daemon's: a second one that found the
    // first running leaves the first one's files.
    if (m_ownsRunFiles) {
        std::error_code ignored;
        std::filesystem::remove(m_config.pidFile, ignored);
        std::filesystem::remove(m_config.portFile, ignored);
    }
    // No request may reach the list or the manager once they go.
    if (m_server) m_server->Stop();
    if (m_callbackRegistered) m_transport->vtbl->SetDeviceCallback(m_transport, 1, nullptr, nullptr);
    m_reports.reset();
    m_manager.reset();
    m_launcher.reset();
    QuitModule();
    if (m_transport) m_transport->vtbl->Release(m_transport);
    m_transport = nullptr;
    m_server.reset();
    m_list.Clear();
    InfoLog("Nimbrel: finished.\n");
}

}  // namespace

int RunDaemon(const NimbrelConfig& config, const std::filesystem::path& ownPath) {
    Daemon daemon(config, ownPath);
    return daemon.Run();
}

}  // namespace nimbrel
