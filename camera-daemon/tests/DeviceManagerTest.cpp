#include "DeviceManager.h"
#include "DeviceReports.h"
#include "FakeTransport.h"
#include "HandlerFiles.h"
#include "Ptpsock/PtpiStatus.h"

#include <gtest/gtest.h>

#include "LogLines.h"
#include "WaitFor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace nimbrel {

using namespace std::chrono_literals;

namespace {

// Counts the threads other than the test's own that called the launcher, and those of them
// that have ended. A thread's thread-local objects are destroyed before a join of it returns, so
// once the manager has joined its start threads both counts agree, however slow the machine; a
// start thread left running shows as not ended. The pause only widens the window in which a
// thread that nobody joins is caught still running.
struct ThreadEnds {
    std::atomic<int> begun{0};
    std::atomic<int> ended{0};
};

struct ThreadEndMark {
    explicit ThreadEndMark(ThreadEnds& ends) : ends(ends) { ++ends.begun; }
    ~ThreadEndMark() {
        std::this_thread::sleep_for(20ms);
        ++ends.ended;
    }
    ThreadEnds& ends;
};

class RecordingLauncher : public AppLauncher {
public:
    void Launch(const LaunchTarget& target) override {
        if (std::this_thread::get_id() != testThread) {
            static thread_local ThreadEndMark mark(startThreads);
        }
        std::lock_guard lock(mutex);
        launched.push_back(target);
    }
    void StartIcaModule() override {
        std::lock_guard lock(mutex);
        ++moduleStarts;
    }
    void StopIcaModule(const std::wstring& path) override {
        std::lock_guard lock(mutex);
        moduleStops.push_back(path);
    }
    size_t launches() {
        std::lock_guard lock(mutex);
        return launched.size();
    }

    const std::thread::id testThread = std::this_thread::get_id();
    ThreadEnds startThreads;
    std::mutex mutex;
    std::vector<LaunchTarget> launched;
    int moduleStarts = 0;
    std::vector<std::wstring> moduleStops;
};

// One camera as the transport describes it.
struct Camera {
    Camera(std::wstring id, std::wstring protocol = L"PTP")
        : id(std::move(id)), protocol(std::move(protocol)) {
        protocols[0] = this->protocol.c_str();
        record.size = sizeof record;
        record.flags = PTPI_DEVICE_CAME;
        record.friendlyName = name.c_str();
        record.deviceId = this->id.c_str();
        record.vendorId = vendor.c_str();
        record.productId = product.c_str();
        record.protocolVersion = 0x20004;
        record.appProtocols = protocols;
    }
    std::wstring path() const { return L"ptpip:" + id; }

    std::wstring id;
    std::wstring protocol;
    std::wstring name = L"Front Door";
    std::wstring vendor = L"4b0";
    std::wstring product = L"42";
    const wchar_t* protocols[2] = {nullptr, nullptr};
    PtpiDeviceDesc record{};
};

// How many of the lines logged hold `text`.
long LinesWith(const orvel::test::LogLines& log, const std::string& text) {
    return std::count_if(log.lines.begin(), log.lines.end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

class DeviceManagerTest : public ::testing::Test {
protected:
    DeviceManagerTest() : handlers("nimbrel-manager") {
        handlers.Write("h.ini", "test 0 0 PTP run-the-server &\ntest 0 0 MOD\n");
    }

    // Short pauses; a program is given an hour to take its camera unless the test says otherwise.
    std::unique_ptr<CDeviceManager> MakeManager(
        std::chrono::milliseconds busyRetry = 10ms, std::function<bool()> someoneLoggedIn = {},
        std::chrono::milliseconds startGrace = std::chrono::hours(1)) {
        return std::make_unique<CDeviceManager>(
            transport.get(), list, HandlerSettings{"test", 0x20004, 0, handlers.path.string(), getuid()},
            launcher, RetryTimes{busyRetry, 5ms, 20ms, 5ms, startGrace}, std::move(someoneLoggedIn));
    }

    void Pair(const Camera& camera, bool enabled = true) {
        list.AddPaired({enabled ? tzPairedUnpluggedEnabled : tzPairedUnpluggedDisabled,
                        camera.id,
                        camera.name,
                        camera.vendor,
                        camera.product,
                        {}});
    }

    HandlerFolder handlers;
    FakeTransport transport;
    PairedList list{"", 16};
    RecordingLauncher launcher;
};

}  // namespace

TEST_F(DeviceManagerTest, PairedEnabledCameraIsStartedWithItsDataAndAgainAfterAReplug) {
    auto manager = MakeManager();
    Camera camera(L"Cam,1");
    Pair(camera);
    manager->OnPlugged(camera.path(), &camera.record);
    manager->WaitUntilIdle();
    ASSERT_EQ(launcher.launches(), 1u);
    const LaunchTarget& target = launcher.launched[0];
    EXPECT_EQ(target.command, "run-the-server &");
    EXPECT_EQ(target.devicePath, L"ptpip:Cam,1");
    EXPECT_EQ(target.deviceId, L"Cam&1");
    EXPECT_EQ(target.friendlyName, L"Front Door");
    EXPECT_EQ(target.vendorId, L"4b0");
    EXPECT_EQ(target.appProtocol, L"PTP");
    EXPECT_EQ(transport.connected(), std::vector<std::wstring>{L"ptpip:Cam,1"});

    manager->OnPlugged(camera.path(), &camera.record);  // still present: nothing new
    manager->Resync();
    manager->WaitUntilIdle();
    EXPECT_EQ(launcher.launches(), 1u);
    manager->OnUnplugged(camera.path(), &camera.record);
    manager->OnPlugged(camera.path(), &camera.record);
    manager->WaitUntilIdle();
    EXPECT_EQ(launcher.launches(), 2u);
}

// The manager owns its start threads: once it is gone, none of them runs any more. Each round's
// start thread has called the launcher (it then still runs to its end) before the manager goes.
TEST_F(DeviceManagerTest, StartThreadsAreJoinedWhenTheManagerGoes) {
    Camera camera(L"Cam,0");
    Pair(camera);
    for (int round = 0; round < 20; ++round) {
        auto manager = MakeManager();
        manager->OnPlugged(camera.path(), &camera.record);
        ASSERT_TRUE(waitFor([&] { return launcher.launches() == size_t(round) + 1; })) << "round " << round;
        manager.reset();
        ASSERT_EQ(launcher.startThreads.ended.load(), round + 1) << "round " << round;
    }
    EXPECT_EQ(launcher.startThreads.begun.load(), 20);
}

// With nobody logged in at the console a paired camera waits, whatever else holds: no picture
// lands in the daemon's own user's folders. A login (a resync) starts it.
TEST_F(DeviceManagerTest, WithNobodyLoggedInAPairedCameraWaitsForALogin) {
    std::atomic<bool> loggedIn{false};
    auto manager = MakeManager(10ms, [&] { return loggedIn.load(); });
    Camera server(L"srv"), module(L"mod", L"MOD");
    Pair(server);
    Pair(module);
    manager->OnPlugged(server.path(), &server.record);
    manager->OnPlugged(module.path(), &module.record);
    manager->Resync();
    manager->WaitUntilIdle();
    EXPECT_EQ(launcher.launches(), 0u);
    EXPECT_EQ(launcher.moduleStarts, 0);

    loggedIn = true;
    manager->Resync();
    manager->WaitUntilIdle();
    EXPECT_EQ(launcher.launches(), 1u);
    EXPECT_EQ(launcher.moduleStarts, 1);
}

TEST_F(DeviceManagerTest, WaitingCamerasStartOnResyncOnceTheyArePairedAndEnabled) {
    auto manager = MakeManager();
    Camera unpaired(L"new"), disabled(L"off");
    Pair(disabled, false);
    list.SendEvent(unpaired.id, {}, evPlugged);
    manager->OnPlugged(unpaired.path(), &unpaired.record);
    manager->OnPlugged(disabled.path(), &disabled.record);
    manager->WaitUntilIdle();
    EXPECT_EQ(launcher.launches(), 0u);

    list.SendEvent(unpaired.id, {}, evPair);
    list.SendEvent(disabled.id, {}, evEnable);
    manager->Resync();
    manager->WaitUntilIdle();
    EXPECT_EQ(launcher.launches(), 2u);
}

TEST_F(DeviceManagerTest, ModuleIsStartedHandsOutEachDeviceOnceAndIsStoppedOnUnplugAndDisable) {
    auto manager = MakeManager();
    Camera first(L"one", L"MOD"), second(L"two", L"MOD");
    Pair(first);
    Pair(second);
    manager->OnPlugged(first.path(), &first.record);
    manager->WaitUntilIdle();
    manager->OnPlugged(second.path(), &second.record);
    manager->WaitUntilIdle();
    EXPECT_EQ(launcher.moduleStarts, 2);
    EXPECT_EQ(manager->GetStartedDevice(), L"ptpip:one");
    EXPECT_EQ(manager->GetStartedDevice(), L"ptpip:two");
    EXPECT_EQ(manager->GetStartedDevice(), L"");

    manager->OnUnplugged(first.path(), &first.record);
    list.SendEvent(second.id, {}, evDisable);
    manager->Resync();
    EXPECT_EQ(launcher.moduleStops, (std::vector<std::wstring>{L"ptpip:one", L"ptpip:two"}));
}

TEST_F(DeviceManagerTest, BusyCameraIsRetriedAndAnOlderTransportIsNotAskedToConnect) {
    auto manager = MakeManager();
    Camera camera(L"busy");
    Pair(camera);
    transport.ScriptConnects({0x800700AA, 0x800700AA});
    manager->OnPlugged(camera.path(), &camera.record);
    manager->WaitUntilIdle();
    EXPECT_EQ(transport.connects, 3);
    EXPECT_EQ(launcher.launches(), 1u);

    transport.version = 0x20003;
    Camera old(L"old");
    Pair(old);
    manager->OnPlugged(old.path(), &old.record);
    manager->WaitUntilIdle();
    EXPECT_EQ(transport.connects, 3);
    EXPECT_EQ(launcher.launches(), 2u);
}

// A present camera that does not take a session is tried again by itself until it does, and the
// log says why once for each new cause, not for every try.
TEST_F(DeviceManagerTest, ACameraThatFailsItsFirstSessionsIsTriedAgainUntilItAnswers) {
    orvel::test::LogLines log;
    {
        auto manager = MakeManager();
        transport.ScriptConnects(
            {PTPS_IO_ERROR, PTPS_IO_ERROR, PTPS_FAIL, PTPS_NOT_CONNECTED, PTPS_FAIL, PTPS_FAIL, PTPS_BUSY});
        Camera failing(L"failing");
        Pair(failing);
        manager->OnPlugged(failing.path(), &failing.record);
        manager->WaitUntilIdle();
        EXPECT_EQ(transport.connects, 8);
        EXPECT_EQ(launcher.launches(), 1u);
    }
    EXPECT_EQ(
        LinesWith(log, "\"Front Door\" takes no session yet (no proper answer in time, status 0x8007045D)"),
        1);
    EXPECT_EQ(LinesWith(log, "\"Front Door\" takes no session yet (it refused the session"), 2);
    EXPECT_EQ(LinesWith(log, "\"Front Door\" takes no session yet (nothing answers"), 1);
    EXPECT_EQ(LinesWith(log, "\"Front Door\" takes no session yet (it is busy"), 1);
    EXPECT_EQ(LinesWith(log, "\"Front Door\" takes a session now: served"), 1);
}

// A camera whose handler program ended its session, or never took the camera, while the camera
// stays present is served again; one that a session holds, or the module serves, is left alone.
TEST_F(DeviceManagerTest, AStartedCameraThatIsInNoSessionIsServedAgain) {
    orvel::test::LogLines log;
    {
        auto manager = MakeManager(10ms, {}, 50ms);
        Camera served(L"served"), browsed(L"browsed", L"MOD");
        Pair(served);
        Pair(browsed);
        transport.HoldInSession(served.path(), true);
        manager->OnPlugged(served.path(), &served.record);
        manager->OnPlugged(browsed.path(), &browsed.record);
        manager->WaitUntilIdle();
        ASSERT_EQ(launcher.launches(), 1u);
        // Held for many looks beyond the grace: left alone.
        const int looks = transport.heldLooks;
        ASSERT_TRUE(waitFor([&] { return transport.heldLooks > looks + 50; }));
        EXPECT_EQ(launcher.launches(), 1u);
        // The session ends while the camera stays: served again at once.
        transport.HoldInSession(served.path(), false);
        ASSERT_TRUE(waitFor([&] { return launcher.launches() == 2u; }));
        // Its new program never takes the camera: started again once the grace has passed, three
        // times, and then left alone.
        ASSERT_TRUE(waitFor([&] { return launcher.launches() == 5u; }));
        const int since = transport.heldLooks;
        ASSERT_TRUE(waitFor([&] { return transport.heldLooks > since + 100; }));
        manager->WaitUntilIdle();
        EXPECT_EQ(launcher.launches(), 5u);
        EXPECT_EQ(manager->FindEntry(served.id)->state, esStarted);
        EXPECT_EQ(manager->FindEntry(browsed.id)->state, esStarted);
        EXPECT_EQ(launcher.moduleStarts, 1);
    }
    EXPECT_EQ(LinesWith(log, "\"Front Door\" is present but in no session: served again"), 4);
    EXPECT_EQ(LinesWith(log, "the program started for \"Front Door\" takes no session with it"), 1);
}

TEST_F(DeviceManagerTest, UnplugDuringABusyWaitFreesTheEntryAndShutdownEndsTheWait) {
    Camera camera(L"held");
    Pair(camera);
    transport.AlwaysBusy();
    {
        auto manager = MakeManager(10ms);
        manager->OnPlugged(camera.path(), &camera.record);
        ASSERT_TRUE([&] {
            for (int i = 0; i < 2000 && transport.connects < 2; ++i) std::this_thread::sleep_for(5ms);
            return transport.connects >= 2;
        }());
        manager->OnUnplugged(camera.path(), &camera.record);
        manager->WaitUntilIdle();
        EXPECT_EQ(launcher.launches(), 0u);
        // The entry is gone: a new plug makes a new one that starts again.
        manager->OnPlugged(camera.path(), &camera.record);
    }
    // An hour between retries: only the stop at shutdown ends this wait.
    auto manager = MakeManager(std::chrono::hours(1));
    manager->OnPlugged(camera.path(), &camera.record);
    manager.reset();
    EXPECT_EQ(launcher.launches(), 0u);
}

TEST_F(DeviceManagerTest, EveryReportNotifiesAndOnlyServedCamerasEnterTheList) {
    auto manager = MakeManager();
    HandlerSettings settings{"test", 0x20004, 0, handlers.path.string(), getuid()};
    int notices = 0;
    DeviceReports reports(
        settings, list, [&] { ++notices; }, *manager);
    Camera served(L"served"), foreign(L"foreign", L"OTHER");

    reports.OnDeviceChange(served.path(), &served.record);
    reports.OnDeviceChange(foreign.path(), &foreign.record);
    EXPECT_EQ(notices, 2);
    ASSERT_TRUE(list.Find(L"served"));
    EXPECT_EQ(list.Find(L"served")->state, tzUnpairedPlugged);
    EXPECT_EQ(list.Find(L"served")->devicePath, L"ptpip:served");
    EXPECT_FALSE(list.Find(L"foreign"));

    list.SendEvent(L"served", {}, evPair);
    manager->Resync();
    manager->WaitUntilIdle();
    EXPECT_EQ(launcher.launches(), 1u);

    served.record.flags = 0;
    foreign.record.flags = 0;
    reports.OnDeviceChange(served.path(), &served.record);
    reports.OnDeviceChange(foreign.path(), &foreign.record);
    EXPECT_EQ(notices, 4);
    EXPECT_EQ(list.Find(L"served")->state, tzPairedUnpluggedEnabled);
    served.record.flags = PTPI_DEVICE_CAME;
    reports.OnDeviceChange(served.path(), &served.record);
    manager->WaitUntilIdle();
    EXPECT_EQ(launcher.launches(), 2u);  // a new plug starts it again
}

TEST_F(DeviceManagerTest, StartOrStopEntryFollowsTheMatchedCommand) {
    auto manager = MakeManager();
    CDeviceEntry entry;
    entry.devicePath = FNWideString(L"ptpip:Cam,9");
    EXPECT_FALSE(manager->StartOrStopEntry(entry, true));  // no handler line matched yet
    EXPECT_FALSE(manager->StartOrStopEntry(entry, false));

    entry.command = FNString("");  // the module
    EXPECT_TRUE(manager->StartOrStopEntry(entry, true));
    EXPECT_TRUE(manager->StartOrStopEntry(entry, false));
    EXPECT_EQ(launcher.moduleStarts, 1);
    EXPECT_EQ(launcher.moduleStops, std::vector<std::wstring>{L"ptpip:Cam,9"});

    entry.command = FNString("run-the-server &");
    EXPECT_TRUE(manager->StartOrStopEntry(entry, true));
    EXPECT_TRUE(manager->StartOrStopEntry(entry, false));  // a handler's program is never stopped
    ASSERT_EQ(launcher.launches(), 1u);
    EXPECT_EQ(launcher.launched[0].command, "run-the-server &");
    EXPECT_EQ(launcher.launched[0].devicePath, L"ptpip:Cam,9");
    EXPECT_EQ(launcher.moduleStops.size(), 1u);
}

TEST_F(DeviceManagerTest, PresentCamerasAreFoundByIdentifierAndJudgedByTheList) {
    auto manager = MakeManager();
    Camera paired(L"Cam,1"), unpaired(L"other");
    Pair(paired);
    manager->OnPlugged(paired.path(), &paired.record);
    manager->OnPlugged(unpaired.path(), &unpaired.record);
    manager->WaitUntilIdle();

    std::optional<CDeviceEntry> started = manager->FindEntry(L"Cam,1");
    ASSERT_TRUE(started);
    EXPECT_EQ(started->state, esStarted);
    EXPECT_STREQ(started->devicePath.Text(), L"ptpip:Cam,1");
    EXPECT_STREQ(started->deviceId.Text(), L"Cam&1");
    ASSERT_TRUE(manager->FindEntry(L"other"));
    EXPECT_EQ(manager->FindEntry(L"other")->state, esWaiting);
    EXPECT_FALSE(manager->FindEntry(L"Cam&1"));  // the cleaned form is not the key
    EXPECT_FALSE(manager->FindEntry(L"absent"));

    EXPECT_TRUE(manager->IsEntryPairedAndEnabled(started->listId));
    EXPECT_FALSE(manager->IsEntryPairedAndEnabled(FNWideString(L"other")));
    list.SendEvent(L"Cam,1", {}, evDisable);
    EXPECT_FALSE(manager->IsEntryPairedAndEnabled(started->listId));
}

TEST_F(DeviceManagerTest, OnlyAStartThreadCountsItselfDone) {
    auto manager = MakeManager();
    EXPECT_FALSE(manager->StartThreadDone());  // the test's thread is none of the manager's

    // The count still follows the start threads: the next camera's thread is waited for.
    Camera camera(L"next");
    Pair(camera);
    manager->OnPlugged(camera.path(), &camera.record);
    manager->WaitUntilIdle();
    EXPECT_EQ(launcher.launches(), 1u);
    EXPECT_EQ(manager->FindEntry(L"next")->state, esStarted);
}

}  // namespace nimbrel
