/*
 * Runs the control server over real loopback connections, partly through the client calls and
 * partly through raw sockets that misbehave on purpose. The fixture writes a configuration folder,
 * starts the server and reloads the configuration, since the client calls learn the port from the
 * port file written by Listen. Tests then cover replies, notices, timeouts, connection limits and
 * access by uid. Those that need another user or a process-wide limit fork a child, which reports
 * through its exit status. The list and daemon are shared with the server's threads.
 */
#include "ControlServer.h"
#include "MemoryPeer.h"
#include "Nimbrel/NimbrelClient.h"
#include "Nimbrel/NimbrelConfig.h"
#include "PeerCredentials.h"
#include "orvel/paths.h"

#include <gtest/gtest.h>

#include "WaitFor.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <thread>

namespace nimbrel {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Counts the threads of this process, the calling one included, as Linux lists one directory per
// thread.
size_t ThreadCount() {
    return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/task"), {}));
}

// A listening socket on 127.0.0.1 at a port the system chooses; -1 when none could be had.
int ListenOnLoopback(uint16_t& port) {
    // The port in the address stays 0, which lets the system choose; getsockname then reads the
    // choice back. A failed socket call needs no check of its own, as bind fails on -1 too. The
    // port is written on success alone.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0 || listen(fd, 8) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Returns a connected socket the caller must close, or -1. A receiveBuffer of 0 keeps the system's
// size.
int ConnectTo(uint16_t port, int receiveBuffer = 0) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set before connect, so that the connection starts out with the small window.
    if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads until the peer closes; false when that does not happen in time.
bool ReadsToEnd(int fd) {
    // The 10 seconds apply to each recv, not to the whole loop, so a peer that keeps sending is
    // read for as long as it does.
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    char buffer[4096];
    while (true) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // A reset counts as closed as well: the system sends one when the other side closes with
        // data it has not read.
        if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
        if (n < 0) return false;
    }
}

// A daemon whose state the server threads may touch at once.
class LockedDaemon : public RecordingDaemon {
public:
    // Both overrides hold the same mutex during the base call, so a take on one client's thread
    // cannot overlap a resync on another's.
    std::wstring TakeStartedDevice() override {
        std::lock_guard lock(mutex);
        return RecordingDaemon::TakeStartedDevice();
    }
    void Resync() override {
        std::lock_guard lock(mutex);
        RecordingDaemon::Resync();
    }
    std::mutex mutex;
};

// Gives each test its own configuration folder, list and daemon. The server refers to the list and
// daemon, so it is declared last and is destroyed first.
class ControlServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder = fs::temp_directory_path() / ("nimbrel-server-" + std::to_string(getpid()));
        fs::create_directories(folder / "root/run/orvel");
        // RootFolder is relative to this folder, and StackGuid gives the "test" in the names of
        // the pid and port files below.
        std::ofstream(folder / "Pirrow.ini") << "TransportFramework /t\nIcaModule /m\nDeviceList list.txt\n"
                                                "StackGuid test\nRootFolder root\n";
        // The servers run in this process: its pid file says the port file's daemon is alive.
        std::ofstream(folder / "root/run/orvel/Nimbrel-test.pid") << getpid() << "\n";
    }
    void TearDown() override {
        // The server goes first, so that no thread of it still runs while the folder is removed.
        // The root path is process-wide and would otherwise carry over into the next test.
        server.reset();
        orvel::paths::setRoot({});
        fs::remove_all(folder);
    }

    // The order matters: the first load supplies the port file's path, Listen writes the port
    // there, and the second load reads it. It returns void because the ASSERT macros require that.
    void StartServer(ControlServer::Limits limits = {}) {
        ASSERT_TRUE(LoadDriverConfig(folder.c_str()));
        server = std::make_unique<ControlServer>(list, daemon, policy, limits);
        ASSERT_TRUE(server->Listen(NimbrelConfiguration().portFile));
        ASSERT_TRUE(server->Start());
        // The client calls take the port from the configuration, as a client process would.
        ASSERT_TRUE(LoadDriverConfig(folder.c_str()));
        ASSERT_EQ(NimbrelConfiguration().port, server->Port());
    }

    fs::path folder;
    PairedList list{"", 256};
    LockedDaemon daemon;
    // The daemon's own user is the one running the test and there is no console user, so
    // connections from this process may change state.
    AccessPolicy policy{getuid(), [] { return std::nullopt; }};
    std::unique_ptr<ControlServer> server;
};

// The listener takes a plain function, which cannot capture anything, so the count is global. It
// is atomic because the test reads it while notices arrive on another thread.
std::atomic<int> gNotices{0};
void CountNotice() { ++gNotices; }

}  // namespace

TEST_F(ControlServerTest, ClientCallsReachTheDaemon) {
    StartServer();
    NimbrelDeviceInfo info{};
    StoreField(info.friendlyName, L"Front Door");
    StoreField(info.deviceId, L"cam-1");
    StoreField(info.vendorId, L"4b0");
    StoreField(info.productId, L"42");
    info.enabled = 1;
    EXPECT_EQ(NimbrelAddPairedDevice(&info), 0);

    NimbrelDeviceInfo* devices = nullptr;
    ASSERT_EQ(NimbrelListDevices2(&devices), 1);
    EXPECT_EQ(std::wstring(devices[0].friendlyName), L"Front Door");
    EXPECT_EQ(std::wstring(devices[0].productId), L"42");
    // Paired and enabled are 1 and plugged is 0, as the device was added without ever being
    // plugged in.
    EXPECT_EQ(devices[0].paired + devices[0].plugged + devices[0].enabled, 2u);
    NimbrelFree(devices);
    // The shorter list request carries no vendor or product, so those fields come back empty.
    ASSERT_EQ(NimbrelListDevices(&devices), 1);
    EXPECT_EQ(std::wstring(devices[0].vendorId), L"");
    NimbrelFree(devices);

    EXPECT_EQ(NimbrelDisableDevice(L"cam-1"), 0);
    EXPECT_FALSE(list.IsPairedAndEnabled(L"cam-1"));
    EXPECT_EQ(NimbrelEnableDevice(L"cam-1"), 0);
    EXPECT_EQ(NimbrelPairDevice(L"nobody"), -1);
    EXPECT_EQ(NimbrelRemoveDevice(L"cam-1"), 0);
    // The return value is the number of devices; with none, the pointer is set to null and there
    // is nothing to free.
    EXPECT_EQ(NimbrelListDevices(&devices), 0);
    EXPECT_EQ(devices, nullptr);

    wchar_t* path = nullptr;
    EXPECT_EQ(NimbrelGetStartedDevice(&path), kNimbrelNoStartedDevice);
    daemon.startedDevice = L"/dev/cam-1";
    // The daemon hands the path over once, and the caller frees it with NimbrelFree.
    ASSERT_EQ(NimbrelGetStartedDevice(&path), 0);
    EXPECT_EQ(std::wstring(path), L"/dev/cam-1");
    NimbrelFree(path);

    EXPECT_EQ(NimbrelListDevices(nullptr), kNimbrelNullArgument);
    EXPECT_EQ(NimbrelPairDevice(nullptr), kNimbrelNullArgument);
    server->Stop();
    // With the server stopped, the two kinds of call report the failed connection differently:
    // listing gives kNimbrelNoResources, a device request kNimbrelProtocolFailure.
    EXPECT_EQ(NimbrelListDevices(&devices), kNimbrelNoResources);
    EXPECT_EQ(NimbrelPairDevice(L"cam-1"), kNimbrelProtocolFailure);
}

TEST_F(ControlServerTest, AListTooLongForOneReplyArrivesWhole) {
    StartServer();
    PairedList big("", 256);
    // With a three-digit number an entry takes 8 + 128 + 16 + 512 = 664 bytes, or 920 with vendor
    // and product. The 256 entries need several replies in either layout, which the client has to
    // join.
    for (int i = 0; i < 256; ++i)
        big.SendEvent(
            L"cam-" + std::to_wstring(i),
            {std::wstring(63, L'n'), std::wstring(255, L'p'), std::wstring(63, L'v'), std::wstring(63, L'r')},
            evPlugged);
    // A second server on the same port file: its Listen replaces the port written by the first,
    // and the reload below points the client calls at it. Declared after big, it is destroyed
    // before the list it refers to.
    ControlServer bigServer(big, daemon, policy, {});
    ASSERT_TRUE(bigServer.Listen(NimbrelConfiguration().portFile));
    ASSERT_TRUE(bigServer.Start());
    ASSERT_TRUE(LoadDriverConfig(folder.c_str()));
    for (auto* call : {NimbrelListDevices, NimbrelListDevices2}) {
        NimbrelDeviceInfo* devices = nullptr;
        ASSERT_EQ(call(&devices), 256);
        for (int i = 0; i < 256; ++i)
            EXPECT_EQ(std::wstring(devices[i].deviceId), L"cam-" + std::to_wstring(i));
        NimbrelFree(devices);
    }
}

TEST_F(ControlServerTest, NoticesReachListenersAndASubscriberThatStopsReadingIsDropped) {
    StartServer();
    gNotices = 0;
    // The broadcasts follow at once, so the subscription must be in place when this call returns;
    // a notice sent earlier would be missed and the count would stay below 2.
    ASSERT_EQ(NimbrelStartRefreshListener(CountNotice), 0);
    server->BroadcastNotice();
    server->BroadcastNotice();
    EXPECT_TRUE(waitFor([] { return gNotices == 2; }));
    EXPECT_EQ(NimbrelStopRefreshListener(), 0);
    // No listener is left to stop, which is reported as an error.
    EXPECT_EQ(NimbrelStopRefreshListener(), kNimbrelDaemonError);

    // The small receive buffer makes the connection fill up after fewer notices.
    int idle = ConnectTo(server->Port(), 4096);
    auto subscribe = BuildMessage(NIMBREL_MSG_CODE_NOTIFY_REFRESH);
    ASSERT_EQ(send(idle, subscribe.data(), subscribe.size(), 0), 8);
    uint8_t reply[8];
    // Waiting for the OK makes sure the connection is subscribed before the broadcasts start.
    ASSERT_EQ(recv(idle, reply, sizeof reply, MSG_WAITALL), 8);
    // The client reads nothing more: the notices fill its buffers, and the
    // daemon drops it instead of waiting for it.
    for (int i = 0; i < 100000; ++i) server->BroadcastNotice();
    // Notices already queued are read first; the end of the stream comes after them.
    EXPECT_TRUE(ReadsToEnd(idle));
    close(idle);
}

TEST_F(ControlServerTest, ASubscriberThatAsksForRepliesButStopsReadingCannotHoldUpTheNotices) {
    // A reply that does not go out would wait as long as a client lets it.
    StartServer({128, 5000, 3600 * 1000});
    // An entry takes 8 + 128 + 12 + 512 = 660 bytes for a two-digit number, so 40 of them make the
    // 26 KB reply.
    for (int i = 0; i < 40; ++i)
        list.SendEvent(L"cam" + std::to_wstring(i), {std::wstring(63, L'n'), std::wstring(255, L'p'), {}, {}},
                       evPlugged);
    int fd = ConnectTo(server->Port(), 4096);
    int sendBuffer = 4096;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    auto subscribe = BuildMessage(NIMBREL_MSG_CODE_NOTIFY_REFRESH);
    ASSERT_EQ(send(fd, subscribe.data(), subscribe.size(), 0), 8);
    uint8_t reply[8];
    ASSERT_EQ(recv(fd, reply, sizeof reply, MSG_WAITALL), 8);
    // List requests on the notice connection whose replies (26 KB each, 26 MB
    // in all) are far more than the buffers hold, none of them read.
    auto request = BuildMessage(NIMBREL_MSG_CODE_LIST_DEVICES);
    for (int i = 0; i < 1000; ++i) {
        // MSG_DONTWAIT keeps the test itself from blocking once the daemon stops reading, and
        // MSG_NOSIGNAL turns a connection already closed into an error instead of a signal that
        // ends the process.
        if (send(fd, request.data(), request.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0) break;
    }
    server->BroadcastNotice();  // returns instead of waiting for a stuck reply
    // The daemon ends the connection once a reply does not go out, however
    // fast it answers; only then is anything read.
    pollfd hangup{fd, POLLRDHUP, 0};
    ASSERT_EQ(poll(&hangup, 1, 60000), 1);
    EXPECT_TRUE(hangup.revents & (POLLRDHUP | POLLHUP | POLLERR));
    EXPECT_TRUE(ReadsToEnd(fd));
    close(fd);
}

TEST_F(ControlServerTest, ManyClientsAtOnceAreServedOrRefusedAndTheirThreadsEnd) {
    StartServer({.maxClients = 64, .messageTimeoutMs = 5000, .sendTimeoutMs = 5000});
    for (int i = 0; i < 20; ++i)
        list.SendEvent(L"cam-" + std::to_wstring(i), {L"Camera", L"/dev/x", L"4b0", L"1"}, evPlugged);
    // Taken after the start, so the server's standing threads are part of the baseline and what
    // comes on top belongs to clients.
    size_t baseline = ThreadCount();

    constexpr int kClients = 300;
    std::vector<int> fds;
    auto request = BuildMessage(NIMBREL_MSG_CODE_LIST_DEVICES2);
    for (int i = 0; i < kClients; ++i) {
        int fd = ConnectTo(server->Port());
        ASSERT_GE(fd, 0);
        // The result is not checked, because a refused connection may already be closed by now.
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        fds.push_back(fd);
    }
    int served = 0, refused = 0;
    for (int fd : fds) {
        timeval timeout{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        uint8_t head[12];
        ssize_t n = recv(fd, head, sizeof head, MSG_WAITALL);
        if (n == 12) {
            // The header's length counts the 12 bytes already read, so the remainder is the length
            // minus 12.
            std::vector<uint8_t> rest(ReadU32LE(head + 4) - 12);
            ASSERT_EQ(recv(fd, rest.data(), rest.size(), MSG_WAITALL), static_cast<ssize_t>(rest.size()));
            EXPECT_EQ(ReadU32LE(head + 8), 20u);
            ++served;
        } else {
            ASSERT_TRUE(n == 0 || (n < 0 && errno == ECONNRESET)) << "no answer and not closed";
            ++refused;
        }
        close(fd);
    }
    EXPECT_EQ(served + refused, kClients);
    // All clients connect before any is closed, so the 64 places fill up. More than 64 may be
    // served, as closing a socket in this loop makes room for others.
    EXPECT_GE(served, 64);
    // A client's thread ends some time after its socket closes, hence the wait instead of a single
    // comparison.
    EXPECT_TRUE(waitFor([&] { return ThreadCount() == baseline; })) << ThreadCount() << " vs " << baseline;
}

TEST_F(ControlServerTest, AMessageThatStopsHalfwayEndsItsConnectionAndStopEndsIdleOnes) {
    StartServer({.maxClients = 8, .messageTimeoutMs = 100, .sendTimeoutMs = 1000});
    int halfway = ConnectTo(server->Port());
    // Six of the eight header bytes: the length word is incomplete, so the daemon cannot finish
    // the header and must give up after 100 ms.
    const uint8_t part[] = {2, 0, 0, 0, 20, 0};
    ASSERT_EQ(send(halfway, part, sizeof part, 0), 6);
    EXPECT_TRUE(ReadsToEnd(halfway));
    close(halfway);

    int idle = ConnectTo(server->Port());
    auto list2 = BuildMessage(NIMBREL_MSG_CODE_LIST_DEVICES);
    ASSERT_EQ(send(idle, list2.data(), list2.size(), 0), 8);
    uint8_t head[12];
    // Reading the whole reply leaves the connection between two messages, so Stop has to end one
    // that is waiting for input.
    ASSERT_EQ(recv(idle, head, sizeof head, MSG_WAITALL), 12);
    server->Stop();
    EXPECT_TRUE(ReadsToEnd(idle));
    close(idle);
}

TEST(PeerCredentials, FindsTheUidOfALoopbackPeer) {
    uint16_t port = 0;
    int listener = ListenOnLoopback(port);
    ASSERT_GE(listener, 0);
    int client = ConnectTo(port);
    int accepted = accept(listener, nullptr, nullptr);
    // Starts with an arbitrary value, so that a lookup that succeeds without storing a uid is
    // noticed.
    uid_t uid = 12345;
    ASSERT_TRUE(LookupLoopbackPeerUid(accepted, uid));
    EXPECT_EQ(uid, getuid());
    close(client);
    close(accepted);
    close(listener);
    // The descriptor is closed by now, so the lookup has to report failure.
    EXPECT_FALSE(LookupLoopbackPeerUid(listener, uid));
}

TEST(AccessPolicy, RootTheConsoleUserAndTheDaemonsOwnUserChangeState) {
    struct Case {
        std::optional<uid_t> peer;
        std::optional<uid_t> console;
        bool allowed;
    } cases[] = {
        {0, std::nullopt, true}, {500, std::nullopt, true},   {1000, 1000, true},
        {1001, 1000, false},     {1001, std::nullopt, false}, {std::nullopt, 1000, false},
    };
    for (const Case& c : cases) {
        AccessPolicy policy(500, [&] { return c.console; });
        EXPECT_EQ(policy.MayChangeState(c.peer), c.allowed) << c.peer.value_or(-1);
    }
}

TEST_F(ControlServerTest, AnotherUsersConnectionMayListButNotChangeState) {
    // Taking on another uid needs root. The policy then has root as the daemon's user and no
    // console user, so uid 65534 has no right to change state.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    StartServer();
    list.SendEvent(L"cam", {L"C", L"/dev/cam", L"4b0", L"1"}, evPlugged);
    uint16_t port = server->Port();
    // Made before the fork: the child only makes system calls.
    const auto pair = BuildMessage(NIMBREL_MSG_CODE_PAIR, {'c', 0, 'a', 0, 'm', 0, 0, 0});
    const auto listRequest = BuildMessage(NIMBREL_MSG_CODE_LIST_DEVICES);
    // The child has the calling thread alone, and a lock held by another thread at this moment
    // stays locked in it, so it must not allocate memory or use the server.
    pid_t child = fork();
    if (child == 0) {
        // As nobody: the daemon finds the peer's uid through the kernel and refuses the pair request.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        int fd = ConnectTo(port);
        uint8_t reply[8], head[12];
        if (send(fd, pair.data(), pair.size(), MSG_NOSIGNAL) != 16 || recv(fd, reply, 8, MSG_WAITALL) != 8)
            _exit(3);
        if (send(fd, listRequest.data(), listRequest.size(), MSG_NOSIGNAL) != 8 ||
            recv(fd, head, 12, MSG_WAITALL) != 12)
            _exit(4);
        // _exit skips destructors and the test framework's own exit work, which belong to the
        // parent. Both requests used one connection, so a refusal does not end it.
        _exit(ReadU32LE(reply) == NIMBREL_MSG_CODE_ACCESS_DENIED &&
                      ReadU32LE(head) == NIMBREL_MSG_CODE_DEVICE_LIST && ReadU32LE(head + 8) == 1
                  ? 0
                  : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(list.Find(L"cam")->state, tzUnpairedPlugged);
    EXPECT_TRUE(daemon.openedPaths.empty());
}

TEST_F(ControlServerTest, ClientCallsMapEachReplyAsTheirCallExpects) {
    // A stand-in daemon that answers every request with one reply code.
    uint16_t port = 0;
    int listener = ListenOnLoopback(port);
    ASSERT_GE(listener, 0);
    // Writing the port file by hand leads the client calls to this listener. The pid file from
    // SetUp already marks its daemon as running.
    std::ofstream(folder / "root/run/orvel/Nimbrel-test.port") << port << "\n";
    ASSERT_TRUE(LoadDriverConfig(folder.c_str()));
    std::atomic<uint32_t> replyCode{0};
    std::atomic<bool> done{false};
    std::thread answering([&] {
        while (!done) {
            int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            uint8_t header[8];
            if (recv(fd, header, 8, MSG_WAITALL) == 8) {
                // The body is read before the reply, because closing a socket with unread data can
                // reset the connection and lose the reply.
                std::vector<uint8_t> body(ReadU32LE(header + 4) - 8);
                recv(fd, body.data(), body.size(), MSG_WAITALL);
                const auto reply = BuildMessage(replyCode);
                send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
            close(fd);
        }
    });
    // Pairing has its own results for denied and busy, -2 and -3, while the other calls treat
    // those codes as a protocol failure. A notice code is not a valid answer to any of the four
    // calls.
    const struct {
        uint32_t reply;
        int pair;
        int others;  // remove, enable, disable
    } cases[] = {
        {NIMBREL_MSG_CODE_OK, 0, 0},
        {NIMBREL_MSG_CODE_NOT_FOUND, -1, -1},
        {NIMBREL_MSG_CODE_ACCESS_DENIED, -2, kNimbrelProtocolFailure},
        {NIMBREL_MSG_CODE_BUSY, -3, kNimbrelProtocolFailure},
        {NIMBREL_MSG_CODE_ERROR, kNimbrelDaemonError, kNimbrelDaemonError},
        {NIMBREL_MSG_CODE_REFRESH, kNimbrelProtocolFailure, kNimbrelProtocolFailure},
    };
    for (const auto& c : cases) {
        // Set before the calls, which each wait for their reply, so the answering thread cannot
        // send the previous case's code.
        replyCode = c.reply;
        EXPECT_EQ(NimbrelPairDevice(L"cam"), c.pair) << "reply " << c.reply;
        EXPECT_EQ(NimbrelRemoveDevice(L"cam"), c.others) << "reply " << c.reply;
        EXPECT_EQ(NimbrelEnableDevice(L"cam"), c.others) << "reply " << c.reply;
        EXPECT_EQ(NimbrelDisableDevice(L"cam"), c.others) << "reply " << c.reply;
    }
    done = true;
    // Wakes the thread from accept, which then fails and ends the loop. The listener is closed
    // after the join, so its number cannot be reused while the thread still uses it.
    shutdown(listener, SHUT_RDWR);
    answering.join();
    close(listener);
}

TEST_F(ControlServerTest, WithoutASocketNothingListensAndNoPortFileIsWritten) {
    ASSERT_TRUE(LoadDriverConfig(folder.c_str()));
    const std::string portFile = NimbrelConfiguration().portFile;
    // The limit applies to a whole process, so it is set in a child and leaves the other tests
    // alone.
    pid_t child = fork();
    if (child == 0) {
        // No file descriptor left for a socket.
        int lowestFree = open("/dev/null", O_RDONLY);
        close(lowestFree);
        // The limit is one above the highest number allowed. If 0 to 4 are taken, open returns 5,
        // and a limit of 5 leaves no number for a new socket.
        rlimit limit{static_cast<rlim_t>(lowestFree), static_cast<rlim_t>(lowestFree)};
        if (lowestFree < 0 || setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(2);
        ControlServer lonely(list, daemon, policy, {});
        _exit(!lonely.Listen(portFile) && !lonely.Start() ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(fs::exists(portFile));
}

TEST_F(ControlServerTest, IdleConnectionsAreClosedAndNoticeConnectionsStay) {
    // Both connections fall under the 200 ms idle limit at first; subscribing is what exempts the
    // second one.
    StartServer({.maxClients = 8, .messageTimeoutMs = 5000, .sendTimeoutMs = 5000, .idleTimeoutMs = 200});
    int idle = ConnectTo(server->Port());
    int listener = ConnectTo(server->Port());
    auto subscribe = BuildMessage(NIMBREL_MSG_CODE_NOTIFY_REFRESH);
    ASSERT_EQ(send(listener, subscribe.data(), subscribe.size(), 0), 8);
    uint8_t reply[8];
    ASSERT_EQ(recv(listener, reply, sizeof reply, MSG_WAITALL), 8);
    EXPECT_EQ(ReadU32LE(reply), NIMBREL_MSG_CODE_OK);
    EXPECT_TRUE(ReadsToEnd(idle));  // closed by the daemon after its idle time
    close(idle);
    server->BroadcastNotice();  // the notice connection outlived the idle time
    ASSERT_EQ(recv(listener, reply, sizeof reply, MSG_WAITALL), 8);
    EXPECT_EQ(ReadU32LE(reply), NIMBREL_MSG_CODE_REFRESH);
    close(listener);
}

TEST_F(ControlServerTest, AnotherUserCannotCrowdOutRootOrTheConsoleUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    // Of 12 places 4 are kept for privileged users, and another uid may hold 3 connections, 2 of
    // them with notices. With nobody at 3, root can still have 12 - 3 = 9.
    StartServer({.maxClients = 12,
                 .messageTimeoutMs = 5000,
                 .sendTimeoutMs = 5000,
                 .reservedForPrivileged = 4,
                 .maxClientsPerUid = 3,
                 .maxSubscriptionsPerUid = 2});
    const uint16_t port = server->Port();
    const auto listRequest = BuildMessage(NIMBREL_MSG_CODE_LIST_DEVICES);
    const auto subscribe = BuildMessage(NIMBREL_MSG_CODE_NOTIFY_REFRESH);
    // Two pipes put the processes in step: the child reports once its connections are settled,
    // then holds them until the parent writes.
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    pid_t child = fork();
    if (child == 0) {
        // As nobody: five connections, of which the daemon serves three, two of them with notices.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        std::vector<int> fds;
        int served = 0, closed = 0, subscribed = 0, refusedSubscriptions = 0;
        for (int i = 0; i < 5; ++i) {
            int fd = ConnectTo(port);
            uint8_t head[12];
            if (fd < 0 || send(fd, listRequest.data(), listRequest.size(), MSG_NOSIGNAL) != 8) _exit(3);
            // Waiting for the reply or the close settles one connection before the next is tried,
            // so the first three are served and the last two closed.
            ssize_t n = recv(fd, head, sizeof head, MSG_WAITALL);
            if (n == 12) {
                ++served;
                fds.push_back(fd);
            } else {
                ++closed;
                close(fd);
            }
        }
        for (int fd : fds) {
            uint8_t reply[8];
            if (send(fd, subscribe.data(), subscribe.size(), MSG_NOSIGNAL) != 8 ||
                recv(fd, reply, sizeof reply, MSG_WAITALL) != 8)
                _exit(4);
            // The third subscription gets a reply other than OK, so the limit refuses the notices
            // and not the connection.
            ReadU32LE(reply) == NIMBREL_MSG_CODE_OK ? ++subscribed : ++refusedSubscriptions;
        }
        char result = served == 3 && closed == 2 && subscribed == 2 && refusedSubscriptions == 1 ? 'y' : 'n';
        ssize_t ignored = write(toParent[1], &result, 1);
        // Hold the connections while root connects.
        ignored = read(toChild[0], &result, 1);
        (void)ignored;
        _exit(0);
    }
    char result = 0;
    // Blocks until the child has reported, so nobody's connections are in place before root's
    // begin.
    ASSERT_EQ(read(toParent[0], &result, 1), 1);
    EXPECT_EQ(result, 'y') << "nobody's connections were not bounded as expected";
    // Everything nobody does not hold is there for root.
    std::vector<int> mine;
    // Nine is also more than the 3 allowed per uid, so that limit must not apply to root.
    for (int i = 0; i < 9; ++i) {
        int fd = ConnectTo(port);
        uint8_t head[12];
        ASSERT_EQ(send(fd, listRequest.data(), listRequest.size(), MSG_NOSIGNAL), 8);
        EXPECT_EQ(recv(fd, head, sizeof head, MSG_WAITALL), 12) << "root's connection " << i;
        mine.push_back(fd);
    }
    // Lets the child exit, which must come before waitpid or both processes would wait for each
    // other.
    ASSERT_EQ(write(toChild[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int fd : mine) close(fd);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
}

}  // namespace nimbrel
