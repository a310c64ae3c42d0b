// The staged daemon against the camera simulator, unprivileged below a test root.
#include "Nimbrel/NimbrelClient.h"
#include "Nimbrel/NimbrelConfig.h"
#include "TestPlaces.h"
#include "orvel/paths.h"
#include "orvel/processes.h"

#include <gtest/gtest.h>

#include "FileText.h"
#include "NimbrelConfigFile.h"
#include "WaitFor.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>
#include <thread>

using orvel::test::fileText;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path kStage = orvel::test::stageFolder();

// A child process; `stdoutPipe` gives its standard output to the parent, `logFile` (when given)
// takes its log lines.
struct Child {
    pid_t pid = -1;
    int out = -1;

    static Child Start(const std::vector<std::string>& argv, bool stdoutPipe = false,
                       const fs::path& logFile = {}) {
        int fds[2] = {-1, -1};
        if (stdoutPipe && pipe2(fds, O_CLOEXEC) != 0) return {};
        orvel::SpawnRequest request;
        request.program = argv.front();
        request.arguments.assign(argv.begin() + 1, argv.end());
        request.environment = orvel::ownEnvironment();
        request.standardOutput = fds[1];
        int log = -1;
        if (!logFile.empty()) {
            log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            request.environment = orvel::ownEnvironmentWith({"ORVEL_LOG=stderr"});
            request.standardError = log;
        }
        request.endsWithStarter = true;  // gone with a killed test, not left serving
        Child child;
        try {
            child.pid = orvel::spawnProcess(request);
        } catch (const std::system_error&) {
            // Not started: Wait answers -1, as for a child that does not end.
        }
        if (log >= 0) close(log);
        if (stdoutPipe) {
            close(fds[1]);
            child.out = fds[0];
        }
        return child;
    }

    std::string ReadLine() {
        std::string line;
        char c;
        while (read(out, &c, 1) == 1 && c != '\n') line.push_back(c);
        return line;
    }

    // The exit status, or -1 when the child did not end in time.
    int Wait(std::chrono::milliseconds limit = 20s) {
        if (pid <= 0) return -1;
        int status = 0;
        bool ended = waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit);
        if (!ended) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    void Stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            if (Wait() < 0) {
                kill(pid, SIGKILL);
                Wait();
            }
        }
        if (out >= 0) close(out);
        out = -1;
    }
};

class DaemonEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        for (const fs::path& needed : {kStage / "lib/orvel/Nimbrel", kStage / "lib/orvel/Ptpsock.framework",
                                       kStage / "bin/ptpip-camera-sim"}) {
            if (!fs::exists(needed)) GTEST_SKIP() << needed << " is not built";
        }
        // Tests running at once must not share a camera: the transport locks a camera by its identifier.
        char guid[40];
        std::snprintf(guid, sizeof guid, "{6B2C4A10-8E31-4F5B-9C2D-%012X}", static_cast<unsigned>(getpid()));
        cameraGuid = guid;
        cameraGuidW.assign(cameraGuid.begin(), cameraGuid.end());
        top = fs::temp_directory_path() / ("nimbrel-e2e-" + std::to_string(getpid()));
        fs::remove_all(top);
        fs::create_directories(top / "lib/orvel");
        fs::create_directories(top / "etc/orvel/Pirrow");
        fs::create_directories(top / "pictures");
        // The daemon reads the configuration beside its executable, and the
        // transport its camera list from the prefix it lies in.
        fs::copy_file(kStage / "lib/orvel/Nimbrel", top / "lib/orvel/Nimbrel");
        fs::copy(kStage / "lib/orvel/Ptpsock.framework", top / "lib/orvel/Ptpsock.framework",
                 fs::copy_options::recursive);
        // The suite's shared libraries, where the programs look for them (one folder up).
        for (const fs::directory_entry& entry : fs::directory_iterator(kStage / "lib")) {
            if (!entry.is_directory())
                fs::create_symlink(entry.path(), top / "lib" / entry.path().filename());
        }
        std::ofstream(top / "pictures/A.JPG") << std::string(3000, 'a');
    }

    void TearDown() override {
        daemon.Stop();
        camera.Stop();
        if (!realCameraFolder.empty()) fs::remove_all(realCameraFolder);
        orvel::paths::setRoot({});
        if (!top.empty()) fs::remove_all(top);
    }

    void WriteConfig(const std::string& guid) {
        orvel::test::writeNimbrelConfig(top / "lib/orvel", top / "paired.txt", guid, top / "root");
    }

    void StartCamera(std::vector<std::string> extra = {}, const std::string& address = "127.0.0.1") {
        std::string port = SwitchCameraOn(extra, address + ":0");
        ASSERT_FALSE(port.empty());
        ListCamera(address, port);
    }

    // The simulator serving at `listen`, logging its operations into `log`; the port it serves
    // (empty when it did not start).
    std::string SwitchCameraOn(std::vector<std::string> extra, const std::string& listen,
                               const fs::path& log = {}) {
        std::vector<std::string> argv = {(kStage / "bin/ptpip-camera-sim").string(),
                                         "--listen",
                                         listen,
                                         "--guid",
                                         cameraGuid,
                                         "--name",
                                         "Front Door",
                                         "--objects",
                                         (top / "pictures").string(),
                                         "--log",
                                         (log.empty() ? top / "camera.log" : log).string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        camera = Child::Start(argv, true);
        // Only a port the simulator picked itself is printed.
        if (listen.ends_with(":0")) return camera.ReadLine();
        return camera.pid > 0 ? listen.substr(listen.rfind(':') + 1) : std::string();
    }

    void ListCamera(const std::string& address, const std::string& port) {
        std::ofstream(top / "etc/orvel/ptpsock-cameras.conf")
            << address << " " << port << " " << cameraGuid << " 04B0 0427 00010000 $DSC Front Door\n";
    }

    // A loopback port that nobody listens on now.
    static std::string UnusedPort() {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bool ok = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        close(fd);
        return ok ? std::to_string(ntohs(address.sin_port)) : std::string();
    }

    // Whether the daemon lists the camera as paired and present (`present`) or gone.
    bool CameraListedAs(bool present) {
        std::vector<NimbrelDeviceInfo> list = List();
        return std::any_of(list.begin(), list.end(), [&](const NimbrelDeviceInfo& d) {
            return std::wstring(d.deviceId) == cameraGuidW && d.paired == 1 && (d.plugged != 0) == present;
        });
    }

    // How many lines of the daemon's log hold `text`.
    size_t LogLinesWith(const std::string& text) {
        std::string log = fileText(top / "nimbrel.log");
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
        return count;
    }

    void WriteRecordingHandler(const std::string& guid) {
        std::ofstream(top / "etc/orvel/Pirrow/recorder.ini")
            << guid << " 0 0 $DSC env > '" << (top / "record.env").string() << "'\n";
    }

    fs::path PidFile(const std::string& guid) const {
        return top / "root/run/orvel" / ("Nimbrel-" + guid + ".pid");
    }
    fs::path PortFile(const std::string& guid) const {
        return top / "root/run/orvel" / ("Nimbrel-" + guid + ".port");
    }

    // The shipped storage server line, with the server told the test root so that the pictures
    // land in the test's own folders, and the camera paired. The daemon's identifier; empty when
    // the storage server or its plug-in is not built.
    std::string ServeWithTheStorageServer() {
        fs::path server = kStage / "lib/orvel/OvPtpipStorage.app/Contents/MacOS/OvPtpipStorage";
        fs::path plugin = kStage / "lib/orvel/OvtTarrow3.bundle/Contents/MacOS/OvtTarrow3";
        if (!fs::exists(server) || !fs::exists(plugin)) return {};
        std::optional<orvel::paths::UserFolders> real = orvel::paths::userFolders(getuid());
        realCameraFolder = real ? real->pictures / "Lumetra" / cameraGuid : fs::path();
        std::string config = fileText(kStage / "lib/orvel/Pirrow.ini");
        size_t at = config.find("StackGuid ");
        std::string guid = config.substr(at + 10, config.find('\n', at) - at - 10);
        WriteConfig(guid);
        std::string line = fileText(kStage / "etc/orvel/Pirrow/OvPtpipStorage.ini");
        size_t pluginAt = line.find(" -plugin ");
        if (pluginAt == std::string::npos) return {};
        line.insert(pluginAt, " -root \"" + (top / "root").string() + "\"");
        std::ofstream(top / "etc/orvel/Pirrow/OvPtpipStorage.ini") << line;
        std::ofstream(top / "paired.txt") << "1 " << cameraGuid << " \"Front Door\" 04B0 0427\r\n";
        return guid;
    }

    // The camera counts a picture as delivered once the storage server confirmed it.
    bool CameraConfirmedAPicture(const fs::path& log = {}) {
        return fileText(log.empty() ? top / "camera.log" : log).find("jobresult=0x2001 for=0x") !=
               std::string::npos;
    }

    // How many pictures the camera counts as delivered.
    size_t ConfirmedPictures(const fs::path& log = {}) {
        std::string text = fileText(log.empty() ? top / "camera.log" : log);
        size_t count = 0;
        for (size_t at = text.find("jobresult=0x2001 for=0x"); at != std::string::npos;
             at = text.find("jobresult=0x2001 for=0x", at + 1))
            ++count;
        return count;
    }

    // The names of the files stored for the camera, each as often as it was stored.
    std::vector<std::string> StoredNames() {
        std::vector<std::string> names;
        for (const fs::path& below : {top / "root", realCameraFolder}) {
            std::error_code error;
            if (below.empty() || !fs::exists(below, error)) continue;
            for (auto it = fs::recursive_directory_iterator(below, error);
                 it != fs::recursive_directory_iterator(); it.increment(error)) {
                if (it->is_regular_file(error) && it->path().parent_path().filename() == "100ORVEL" &&
                    it->path().string().find(cameraGuid) != std::string::npos)
                    names.push_back(it->path().filename().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The storage server serving this test's camera; -1 when none runs.
    pid_t StorageServer() {
        const std::string root = (top / "root").string();
        for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            const std::string command = fileText(entry.path() / "cmdline");
            if (command.find("OvPtpipStorage") != std::string::npos &&
                command.find(root) != std::string::npos)
                return static_cast<pid_t>(std::stol(name));
        }
        return -1;
    }

    // The plug-in has stored the picture whole in the camera's folder below the destination:
    // below the test root; a paths module that does not move the users' Pictures folder under
    // the root puts it in the real one, from where the test takes its camera's folder away again.
    bool PictureStored(const std::string& name = "A.JPG", uintmax_t size = 3000) {
        for (const fs::path& below : {top / "root", realCameraFolder}) {
            std::error_code error;
            if (below.empty() || !fs::exists(below, error)) continue;
            for (auto it = fs::recursive_directory_iterator(below, error);
                 it != fs::recursive_directory_iterator(); it.increment(error)) {
                if (it->path().filename() == name && it->path().parent_path().filename() == "100ORVEL" &&
                    it->path().string().find(cameraGuid) != std::string::npos)
                    return fs::file_size(it->path(), error) == size;
            }
        }
        return false;
    }

    // A port file left by an earlier run stays until the new daemon listens;
    // the pid file follows once it serves.
    void StartDaemon(const std::string& guid) {
        fs::remove(PidFile(guid));
        daemon = Child::Start({(top / "lib/orvel/Nimbrel").string()}, false, top / "nimbrel.log");
        ASSERT_TRUE(waitFor([&] { return fs::exists(PidFile(guid)); })) << "no pid file";
        EXPECT_EQ(fileText(PidFile(guid)), std::to_string(daemon.pid) + "\n");
        ASSERT_TRUE(LoadDriverConfig((top / "lib/orvel").c_str()));
    }

    std::vector<NimbrelDeviceInfo> List() {
        NimbrelDeviceInfo* devices = nullptr;
        int count = NimbrelListDevices2(&devices);
        std::vector<NimbrelDeviceInfo> list(devices, devices + std::max(count, 0));
        NimbrelFree(devices);
        return list;
    }

    // Runs `body` in a child process with a network of its own (and its own mounts, where
    // `flags` ask for them) and gives its exit status: 77 when no such namespace can be had
    // here, -1 when the child did not end normally.
    static int RunInOwnNetwork(int flags, const std::function<int()>& body) {
        pid_t child = fork();
        if (child == 0) {
            if (unshare(flags) != 0 ||
                ((flags & CLONE_NEWNS) && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0))
                _exit(77);
            _exit(body());
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    // The end of a test that ran in a network of its own: its status, what `report` says otherwise.
    static void ExpectRunInOwnNetworkPassed(int status, const fs::path& report) {
        ASSERT_NE(status, -1);
        if (status == 77) GTEST_SKIP() << "no private network namespace here";
        EXPECT_EQ(status, 0) << fileText(report);
    }

    std::string cameraGuid;
    std::wstring cameraGuidW;
    fs::path top;
    fs::path realCameraFolder;
    Child camera;
    Child daemon;
};

}  // namespace

TEST_F(DaemonEndToEnd, UnpairedCameraIsListedStartsOncePairedAndTheListFileFollowsTheRequests) {
    WriteConfig("test");
    WriteRecordingHandler("test");
    StartCamera();
    StartDaemon("test");
    ASSERT_TRUE(waitFor([&] { return List().size() == 1; }));
    NimbrelDeviceInfo listed = List()[0];
    EXPECT_EQ(std::wstring(listed.deviceId), cameraGuidW);
    EXPECT_EQ(listed.paired, 0u);
    EXPECT_EQ(listed.plugged, 1u);
    EXPECT_FALSE(fs::exists(top / "record.env"));

    ASSERT_EQ(NimbrelPairDevice(cameraGuidW.c_str()), 0);
    ASSERT_TRUE(
        waitFor([&] { return fileText(top / "record.env").find("peAppProtocol") != std::string::npos; }));
    std::string env = fileText(top / "record.env");
    for (std::string expected :
         {std::string("peDeviceID=") + cameraGuid, std::string("peFriendlyName=Front Door"),
          std::string("peVendorID=04B0"), std::string("peProductID=0427"), std::string("peAppProtocol=$DSC"),
          std::string("peDevicePath=ptpip://127.0.0.1:")})
        EXPECT_NE(env.find(expected), std::string::npos) << expected << " in\n" << env;

    std::string line = std::string(" ") + cameraGuid + " \"Front Door\" 04B0 0427\r\n";
    EXPECT_EQ(fileText(top / "paired.txt"), "1" + line);
    EXPECT_EQ(NimbrelDisableDevice(cameraGuidW.c_str()), 0);
    EXPECT_EQ(fileText(top / "paired.txt"), "0" + line);
    EXPECT_EQ(NimbrelEnableDevice(cameraGuidW.c_str()), 0);
    EXPECT_EQ(fileText(top / "paired.txt"), "1" + line);
    EXPECT_EQ(NimbrelRemoveDevice(cameraGuidW.c_str()), 0);
    EXPECT_EQ(fileText(top / "paired.txt"), "");
    NimbrelDeviceInfo added{};
    nimbrel::StoreField(added.friendlyName, L"Back Door");
    nimbrel::StoreField(added.deviceId, L"{00000000-0000-0000-0000-000000000001}");
    nimbrel::StoreField(added.vendorId, L"04B0");
    added.enabled = 1;
    EXPECT_EQ(NimbrelAddPairedDevice(&added), 0);

    // A stopped daemon leaves no pid or port file for a client to trust; the list survives a
    // restart, and a second daemon finds the first and leaves.
    daemon.Stop();
    EXPECT_FALSE(fs::exists(PidFile("test")));
    EXPECT_FALSE(fs::exists(PortFile("test")));
    StartDaemon("test");
    ASSERT_TRUE(waitFor([&] { return List().size() == 2; }));
    EXPECT_EQ(std::wstring(List()[0].friendlyName), L"Back Door");
    EXPECT_EQ(List()[0].paired, 1u);
    Child second = Child::Start({(top / "lib/orvel/Nimbrel").string()});
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_EQ(List().size(), 2u);

    // The quit request ends the daemon.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(NimbrelConfiguration().port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const uint8_t quit[] = {7, 0, 0, 0, 8, 0, 0, 0};
    ASSERT_EQ(send(fd, quit, sizeof quit, MSG_NOSIGNAL), 8);
    EXPECT_EQ(daemon.Wait(), 0);
    close(fd);
    EXPECT_FALSE(fs::exists(PidFile("test")));
    EXPECT_FALSE(fs::exists(PortFile("test")));
}

TEST_F(DaemonEndToEnd, PairedCameraHeldElsewhereIsStartedWhenItFrees) {
    WriteConfig("test");
    WriteRecordingHandler("test");
    std::ofstream(top / "paired.txt") << "1 " << cameraGuid << " \"Front Door\" 04B0 0427\r\n";
    StartCamera({"--fault", "busy"});
    StartDaemon("test");
    // The first connect finds the camera busy; the daemon tries again 5 s later.
    ASSERT_TRUE(waitFor(
        [&] { return fileText(top / "record.env").find("peAppProtocol") != std::string::npos; }, 30s));
}

TEST_F(DaemonEndToEnd, StorageServerReceivesThePictures) {
    const std::string guid = ServeWithTheStorageServer();
    if (guid.empty()) GTEST_SKIP() << "the storage server or its plug-in is not built";
    StartCamera();
    StartDaemon(guid);
    EXPECT_TRUE(waitFor([&] { return CameraConfirmedAPicture(); }, 60s)) << fileText(top / "camera.log");
    EXPECT_TRUE(waitFor([&] { return PictureStored(); }, 30s));
    daemon.Stop();
}

TEST_F(DaemonEndToEnd, WithoutALoopbackSocketTheCameraIsStillServedAndNoPortFileIsWritten) {
    const std::string guid = ServeWithTheStorageServer();
    if (guid.empty()) GTEST_SKIP() << "the storage server or its plug-in is not built";
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace of its own";
    const fs::path report = top / "report.txt";
    // A network whose loopback device is up but has no 127.0.0.1: the daemon cannot bind its
    // control socket there, while the camera answers on another local address.
    const int status = RunInOwnNetwork(CLONE_NEWNET, [&] {
        Child network = Child::Start({"/bin/sh", "-c",
                                      "ip link set lo up && ip addr del 127.0.0.1/8 dev lo && "
                                      "ip addr add 192.0.2.1/32 dev lo"});
        std::ofstream log(report);
        if (network.Wait() != 0) {
            log << "the namespace's loopback device could not be set up\n";
            return 10;
        }
        int result = 0;
        StartCamera({}, "192.0.2.1");
        daemon = Child::Start({(top / "lib/orvel/Nimbrel").string()});
        if (!waitFor([&] { return fs::exists(PidFile(guid)); })) {
            log << "the daemon did not start\n";
            result = 11;
        } else if (!waitFor([&] { return CameraConfirmedAPicture(); }, 60s)) {
            log << "no picture confirmed; the camera's log:\n" << fileText(top / "camera.log");
            result = 12;
        } else if (!waitFor([&] { return PictureStored(); }, 30s)) {
            log << "the picture was not stored\n";
            result = 13;
        } else if (kill(daemon.pid, 0) != 0) {
            log << "the daemon did not run on\n";
            result = 14;
        } else if (fs::exists(PortFile(guid))) {
            log << "a port file was written: " << fileText(PortFile(guid)) << "\n";
            result = 15;
        }
        daemon.Stop();
        camera.Stop();
        return result;
    });
    ExpectRunInOwnNetworkPassed(status, report);
}

TEST_F(DaemonEndToEnd, QuitWithoutAModuleAndAStartThatCannotWatchLogins) {
    WriteConfig("test");
    const std::string nimbrel = (top / "lib/orvel/Nimbrel").string();
    Child quit = Child::Start({nimbrel, "quitICA", (top / "lib/orvel/Kavrel.app").string()});
    EXPECT_EQ(quit.Wait(), 255);  // no module process runs

    if (geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace of its own";
    // Where logind keeps its sessions, hidden: the daemon cannot hear of logins and does not run.
    Child blind = Child::Start({"/usr/bin/unshare", "-m", "/bin/sh", "-c",
                                "mount -t tmpfs none /run/systemd || exit 77; exec \"$0\"", nimbrel});
    int status = blind.Wait();
    if (status == 77 || status == 1) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(fs::exists(PidFile("test")));
    EXPECT_FALSE(fs::exists(top / "root/run/orvel/Nimbrel-test.port"));
}

TEST_F(DaemonEndToEnd, FakeAnnouncementsNeitherKeepAnAddOutNorShortenTheList) {
    const std::string avahi = orvel::test::sourceFolder() + "/tools/test-support/private-avahi.sh";
    if (geteuid() != 0 || system("command -v avahi-daemon dbus-daemon >/dev/null") != 0 ||
        !fs::is_directory("/etc/avahi/services"))
        GTEST_SKIP() << "needs root and Avahi for a private network namespace";
    WriteConfig("test");
    WriteRecordingHandler("test");
    const fs::path ready = top / "announced";
    const fs::path report = top / "report.txt";
    // 300 announced cameras with long names, more than the list holds and
    // more than one list reply can carry, published by the namespace's Avahi
    // from service files (one client per camera would pass its client limit).
    // The private /run gets the folder where the daemon watches console logins.
    const std::string announce =
        ". '" + avahi +
        "'; mkdir -p /run/systemd/sessions; mount -t tmpfs tmpfs /etc/avahi/services; "
        "trap 'exit 0' TERM; i=0; while [ $i -lt 300 ]; do i=$((i+1)); printf '<?xml version=\"1.0\"?>\\n"
        "<service-group><name>fake-camera-%03d-%044d</name><service><type>_ptp._tcp</type><port>15740</port>"
        "<txt-record>guid={00000000-0000-0000-0000-%012d}</txt-record></service></service-group>\\n' $i 0 $i "
        "> /etc/avahi/services/fake$i.service; done; avahi-daemon --reload; "
        ": > '" +
        ready.string() + "'; while :; do sleep 1; done";
    // Everything below runs in the namespace: Avahi, the daemon and the client calls.
    const int status = RunInOwnNetwork(CLONE_NEWNET | CLONE_NEWNS, [&] {
        std::ofstream log(report);
        Child announcer = Child::Start({"/bin/sh", "-c", announce});
        if (!waitFor([&] { return fs::exists(ready); }, 60s)) {
            log << "Avahi did not come up\n";
            return 10;
        }
        daemon = Child::Start({(top / "lib/orvel/Nimbrel").string()});
        bool served = waitFor([&] { return fs::exists(PidFile("test")); }) &&
                      LoadDriverConfig((top / "lib/orvel").c_str());
        int result = 0;
        size_t listed = 0;
        if (!served) {
            log << "the daemon did not start\n";
            result = 11;
        } else if (!waitFor([&] { return (listed = List().size()) == 256; }, 60s)) {
            NimbrelDeviceInfo* devices = nullptr;
            int rc = NimbrelListDevices2(&devices);
            NimbrelFree(devices);
            log << "the announcements filled " << listed << " of 256 entries (list call " << rc << ", daemon "
                << (kill(daemon.pid, 0) == 0 ? "running" : "gone") << ")\n";
            result = 12;
        } else {
            NimbrelDeviceInfo added{};
            nimbrel::StoreField(added.friendlyName, L"Real camera");
            nimbrel::StoreField(added.deviceId, cameraGuidW);
            nimbrel::StoreField(added.vendorId, L"04B0");
            added.enabled = 1;
            std::vector<NimbrelDeviceInfo> after;
            if (NimbrelAddPairedDevice(&added) != 0) result = 13;
            after = List();
            bool found = std::any_of(after.begin(), after.end(), [&](const NimbrelDeviceInfo& d) {
                return std::wstring(d.deviceId) == cameraGuidW && d.paired == 1;
            });
            log << "after the add: " << after.size() << " entries, the added one " << (found ? "" : "not ")
                << "among them\n";
            if (result == 0 && (!found || after.size() != 256)) result = 14;
            if (fileText(top / "paired.txt").find(cameraGuid) == std::string::npos) result = 15;
        }
        daemon.Stop();
        kill(announcer.pid, SIGTERM);
        announcer.Wait();
        return result;
    });
    ExpectRunInOwnNetworkPassed(status, report);
}

// A listed camera switched on after the daemon started is served; switched off it is reported
// gone, and switched on again it is served again. While it does not answer, the log says so once.
TEST_F(DaemonEndToEnd, ListedCameraSwitchedOnLateAndAgainIsServedEachTime) {
    const std::string guid = ServeWithTheStorageServer();
    if (guid.empty()) GTEST_SKIP() << "the storage server or its plug-in is not built";
    const std::string port = UnusedPort();
    ASSERT_FALSE(port.empty());
    ListCamera("127.0.0.1", port);
    StartDaemon(guid);
    const std::string notAnswering = "\"Front Door\" at 127.0.0.1:" + port + " does not answer";
    ASSERT_TRUE(waitFor([&] { return LogLinesWith(notAnswering) > 0; })) << fileText(top / "nimbrel.log");

    ASSERT_EQ(SwitchCameraOn({}, "127.0.0.1:" + port), port);
    EXPECT_TRUE(waitFor([&] { return CameraConfirmedAPicture(); }, 60s)) << fileText(top / "nimbrel.log");
    EXPECT_TRUE(waitFor([&] { return PictureStored(); }, 30s));
    EXPECT_EQ(LogLinesWith(notAnswering), 1u) << fileText(top / "nimbrel.log");

    camera.Stop();
    ASSERT_TRUE(waitFor([&] { return CameraListedAs(false); }, 60s)) << fileText(top / "nimbrel.log");
    EXPECT_GE(LogLinesWith("Nimbrel: unplugged: Front Door"), 1u);
    std::ofstream(top / "pictures/B.JPG") << std::string(4000, 'b');
    ASSERT_EQ(SwitchCameraOn({}, "127.0.0.1:" + port, top / "camera-again.log"), port);
    EXPECT_TRUE(waitFor([&] { return CameraConfirmedAPicture(top / "camera-again.log"); }, 60s))
        << fileText(top / "nimbrel.log");
    EXPECT_TRUE(waitFor([&] { return PictureStored("B.JPG", 4000); }, 30s));
    EXPECT_TRUE(CameraListedAs(true));
    daemon.Stop();
}

// The same for a camera announced through DNS-SD (an Avahi daemon of the test's own, in a
// network of its own): it leaves when it stops and is served again when it comes back.
TEST_F(DaemonEndToEnd, AnnouncedCameraThatLeavesAndComesBackIsServedEachTime) {
    const std::string avahi = orvel::test::sourceFolder() + "/tools/test-support/private-avahi.sh";
    if (geteuid() != 0 || system("command -v avahi-daemon dbus-daemon >/dev/null") != 0)
        GTEST_SKIP() << "needs root and Avahi for a private network namespace";
    const std::string guid = ServeWithTheStorageServer();
    if (guid.empty()) GTEST_SKIP() << "the storage server or its plug-in is not built";
    // The simulator announces the application protocol PTP: the storage server's line serves it.
    const fs::path handler = top / "etc/orvel/Pirrow/OvPtpipStorage.ini";
    std::string line = fileText(handler);
    ASSERT_NE(line.find(" $DSC "), std::string::npos) << line;
    std::ofstream(handler) << line.replace(line.find(" $DSC "), 6, " PTP ");
    const fs::path ready = top / "avahi-up";
    const fs::path report = top / "report.txt";
    // The private /run gets the folder where the daemon watches console logins.
    const std::string avahiRuns = ". '" + avahi +
                                  "'; mkdir -p /run/systemd/sessions; trap 'exit 0' TERM; : > '" +
                                  ready.string() + "'; while :; do sleep 1; done";
    const int status = RunInOwnNetwork(CLONE_NEWNET | CLONE_NEWNS, [&] {
        std::ofstream log(report);
        Child avahiDaemon = Child::Start({"/bin/sh", "-c", avahiRuns});
        const int result = [&] {
            if (!waitFor([&] { return fs::exists(ready); }, 60s)) {
                log << "Avahi did not come up\n";
                return 10;
            }
            daemon = Child::Start({(top / "lib/orvel/Nimbrel").string()}, false, top / "nimbrel.log");
            if (!waitFor([&] { return fs::exists(PidFile(guid)); }) ||
                !LoadDriverConfig((top / "lib/orvel").c_str())) {
                log << "the daemon did not start\n";
                return 11;
            }
            if (SwitchCameraOn({"--announce"}, "127.0.0.1:0").empty() ||
                !waitFor([&] { return CameraConfirmedAPicture() && PictureStored(); }, 60s)) {
                log << "the announced camera was not served; the daemon's log:\n"
                    << fileText(top / "nimbrel.log");
                return 12;
            }
            camera.Stop();
            if (!waitFor([&] { return CameraListedAs(false); }, 60s)) {
                log << "the camera that left was not reported gone; the daemon's log:\n"
                    << fileText(top / "nimbrel.log");
                return 13;
            }
            std::ofstream(top / "pictures/B.JPG") << std::string(4000, 'b');
            const fs::path again = top / "camera-again.log";
            if (SwitchCameraOn({"--announce"}, "127.0.0.1:0", again).empty() ||
                !waitFor([&] { return CameraConfirmedAPicture(again) && PictureStored("B.JPG", 4000); },
                         60s)) {
                log << "the camera that came back was not served; the daemon's log:\n"
                    << fileText(top / "nimbrel.log");
                return 14;
            }
            return 0;
        }();
        daemon.Stop();
        camera.Stop();
        kill(avahiDaemon.pid, SIGTERM);
        avahiDaemon.Wait();
        return result;
    });
    ExpectRunInOwnNetworkPassed(status, report);
}

namespace {

// A camera that does not take its first sessions properly, as ordinary cameras do now and then.
struct UnreadyCamera {
    const char* name;
    std::vector<std::string> simulator;
    const char* cause;  // what the daemon's log says once, or nothing to look for
};

void PrintTo(const UnreadyCamera& camera, std::ostream* out) { *out << camera.name; }

class CameraNotReadyAtFirst : public DaemonEndToEnd, public ::testing::WithParamInterface<UnreadyCamera> {};

}  // namespace

// Each is served, every picture once, though it stays switched on all along.
TEST_P(CameraNotReadyAtFirst, IsServedToItsLastPictureOnceItAnswers) {
    const std::string guid = ServeWithTheStorageServer();
    if (guid.empty()) GTEST_SKIP() << "the storage server or its plug-in is not built";
    std::ofstream(top / "pictures/B.JPG") << std::string(4000, 'b');
    StartCamera(GetParam().simulator);
    StartDaemon(guid);
    EXPECT_TRUE(waitFor([&] { return ConfirmedPictures() == 2; }, 90s))
        << fileText(top / "nimbrel.log") << fileText(top / "camera.log");
    EXPECT_TRUE(waitFor([&] { return StoredNames() == std::vector<std::string>{"A.JPG", "B.JPG"}; }, 30s));
    if (*GetParam().cause) EXPECT_EQ(LogLinesWith(GetParam().cause), 1u) << fileText(top / "nimbrel.log");
    // Looks that a camera in session refuses do not report it gone.
    EXPECT_EQ(LogLinesWith("Nimbrel: unplugged"), 0u) << fileText(top / "nimbrel.log");
    EXPECT_EQ(ConfirmedPictures(), 2u);
    daemon.Stop();
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, CameraNotReadyAtFirst,
    ::testing::Values(UnreadyCamera{"SilentFor15Seconds",
                                    {"--not-ready", "15"},
                                    "\"Front Door\" takes no session yet (no proper answer"},
                      UnreadyCamera{"ClosingItsFirstSession",
                                    {"--fault", "init-close"},
                                    "\"Front Door\" takes no session yet (no proper answer"},
                      UnreadyCamera{"AnsweringInitFailOnce",
                                    {"--fault", "init-fail"},
                                    "\"Front Door\" takes no session yet (it refused"},
                      UnreadyCamera{"ClosingTheStorageServersSession",
                                    {"--fault", "init-close=2"},
                                    "\"Front Door\" is present but in no session"},
                      // A transfer long enough for several looks while the camera is in session.
                      UnreadyCamera{
                          "TakingOneInitiatorAtATime", {"--one-initiator", "--fault", "drip=100:250"}, ""}),
    [](const ::testing::TestParamInfo<UnreadyCamera>& info) { return std::string(info.param.name); });

TEST_F(DaemonEndToEnd, StorageServerKilledMidTransferIsStartedAgainWhileTheCameraStaysOn) {
    const std::string guid = ServeWithTheStorageServer();
    if (guid.empty()) GTEST_SKIP() << "the storage server or its plug-in is not built";
    std::ofstream(top / "pictures/B.JPG") << std::string(4000, 'b');
    // The first picture trickles out for seconds: the kill comes in the middle of it.
    StartCamera({"--fault", "drip=100:100"});
    StartDaemon(guid);
    ASSERT_TRUE(
        waitFor([&] { return fileText(top / "camera.log").find("job=0x02") != std::string::npos; }, 60s))
        << fileText(top / "nimbrel.log");
    pid_t server = StorageServer();
    ASSERT_GT(server, 0);
    kill(server, SIGKILL);
    EXPECT_TRUE(waitFor([&] { return ConfirmedPictures() == 2; }, 60s))
        << fileText(top / "nimbrel.log") << fileText(top / "camera.log");
    EXPECT_TRUE(waitFor([&] { return StoredNames() == std::vector<std::string>{"A.JPG", "B.JPG"}; }, 30s));
    EXPECT_EQ(LogLinesWith("\"Front Door\" is present but in no session"), 1u)
        << fileText(top / "nimbrel.log");
    daemon.Stop();
}

// Switched off and on again before the looks could miss it twice.
TEST_F(DaemonEndToEnd, ListedCameraOffAndOnWithinSecondsIsServedAgain) {
    const std::string guid = ServeWithTheStorageServer();
    if (guid.empty()) GTEST_SKIP() << "the storage server or its plug-in is not built";
    const std::string port = UnusedPort();
    ASSERT_FALSE(port.empty());
    ListCamera("127.0.0.1", port);
    ASSERT_EQ(SwitchCameraOn({}, "127.0.0.1:" + port), port);
    StartDaemon(guid);
    ASSERT_TRUE(waitFor([&] { return ConfirmedPictures() == 1; }, 60s)) << fileText(top / "nimbrel.log");
    camera.Stop();
    // The card now holds a new picture only.
    fs::remove(top / "pictures/A.JPG");
    std::ofstream(top / "pictures/B.JPG") << std::string(4000, 'b');
    ASSERT_EQ(SwitchCameraOn({}, "127.0.0.1:" + port, top / "camera-again.log"), port);
    EXPECT_TRUE(waitFor([&] { return ConfirmedPictures(top / "camera-again.log") == 1; }, 60s))
        << fileText(top / "nimbrel.log");
    EXPECT_TRUE(waitFor([&] { return StoredNames() == std::vector<std::string>{"A.JPG", "B.JPG"}; }, 30s));
    daemon.Stop();
}

// The camera's link goes down mid-transfer for long enough that the storage server gives up and
// the camera is reported gone, and comes back: the camera, in a network of its own behind a
// virtual link, is served to its last picture, each picture once.
TEST_F(DaemonEndToEnd, CameraBackAfterItsLinkWentDownIsServedToItsLastPicture) {
    const std::string guid = ServeWithTheStorageServer();
    if (guid.empty()) GTEST_SKIP() << "the storage server or its plug-in is not built";
    if (geteuid() != 0) GTEST_SKIP() << "needs root for network namespaces of its own";
    std::ofstream(top / "pictures/B.JPG") << std::string(4000, 'b');
    const fs::path report = top / "report.txt";
    const int status = RunInOwnNetwork(CLONE_NEWNET, [&] {
        std::ofstream log(report);
        Child network = Child::Start({"/bin/sh", "-c",
                                      "ip link set lo up && ip link add near type veth peer name far && "
                                      "ip addr add 192.0.2.1/24 dev near && ip link set near up"});
        if (network.Wait() != 0) {
            log << "the virtual link could not be made\n";
            return 10;
        }
        // The camera's own network takes the far end of the link once it is handed over.
        const std::string farSide =
            "while ! ip link show far >/dev/null 2>&1; do sleep 0.05; done; ip link set lo up && "
            "ip addr add 192.0.2.2/24 dev far && ip link set far up && exec \"$0\" \"$@\"";
        camera = Child::Start(
            {"/usr/bin/unshare", "-n", "/bin/sh", "-c", farSide, (kStage / "bin/ptpip-camera-sim").string(),
             "--listen", "192.0.2.2:0", "--guid", cameraGuid, "--name", "Front Door", "--objects",
             (top / "pictures").string(), "--log", (top / "camera.log").string(), "--fault", "drip=100:1000"},
            true);
        Child handOver =
            Child::Start({"/bin/sh", "-c", "ip link set far netns " + std::to_string(camera.pid)});
        if (handOver.Wait() != 0) {
            log << "the link's far end could not be handed to the camera\n";
            return 11;
        }
        const std::string port = camera.ReadLine();
        ListCamera("192.0.2.2", port);
        daemon = Child::Start({(top / "lib/orvel/Nimbrel").string()}, false, top / "nimbrel.log");
        const int result = [&] {
            if (!waitFor([&] { return fileText(top / "camera.log").find("job=0x02") != std::string::npos; },
                         60s)) {
                log << "no transfer began; the daemon's log:\n" << fileText(top / "nimbrel.log");
                return 12;
            }
            if (Child::Start({"/bin/sh", "-c", "ip link set near down"}).Wait() != 0) return 13;
            const bool gone = waitFor([&] { return LogLinesWith("Nimbrel: unplugged") > 0; }, 120s);
            if (Child::Start({"/bin/sh", "-c", "ip link set near up"}).Wait() != 0) return 14;
            if (!gone) {
                log << "the camera was not reported gone; the daemon's log:\n"
                    << fileText(top / "nimbrel.log");
                return 15;
            }
            if (!waitFor([&] { return ConfirmedPictures() == 2; }, 180s) ||
                !waitFor(
                    [&] {
                        return StoredNames() == std::vector<std::string>{"A.JPG", "B.JPG"};
                    },
                    30s)) {
                log << "not every picture arrived once; the daemon's log:\n"
                    << fileText(top / "nimbrel.log") << "the camera's log:\n"
                    << fileText(top / "camera.log");
                return 16;
            }
            // What it waited for was said, each cause once.
            if (LogLinesWith("takes no session yet (it is busy") > 1 ||
                LogLinesWith("takes no session yet (nothing answers") > 1) {
                log << "a cause said more than once:\n" << fileText(top / "nimbrel.log");
                return 17;
            }
            return 0;
        }();
        daemon.Stop();
        camera.Stop();
        return result;
    });
    ExpectRunInOwnNetworkPassed(status, report);
}
