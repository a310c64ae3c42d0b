// Discovery: the static camera list, DNS-SD TXT records, device path texts,
// and the device callback's lifetime.
#include "DevicePath.h"
#include "DnsSdBrowser.h"
#include "StaticCameraList.h"
#include "TransportFixture.h"
#include "WideText.h"

#include "LogLines.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>

namespace {

using ptpsock::utf8FromWide;

struct Report {
    bool came;
    std::string path, name, id, vendor, product;
    uint32_t version;
    std::vector<std::string> protocols;
};

// Collects reports; the test decides what the callback does besides.
struct Listener {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Report> reports;
    std::function<void(const Report&)> also;

    static void callback(void* context, const wchar_t* path, const PtpiDeviceDesc* desc) {
        auto* self = static_cast<Listener*>(context);
        Report r{(desc->flags & PTPI_DEVICE_CAME) != 0,
                 utf8FromWide(path),
                 utf8FromWide(desc->friendlyName),
                 utf8FromWide(desc->deviceId),
                 utf8FromWide(desc->vendorId),
                 utf8FromWide(desc->productId),
                 desc->protocolVersion,
                 {}};
        EXPECT_GE(desc->size, 88u);
        for (auto p = desc->appProtocols; p && *p; ++p) r.protocols.push_back(utf8FromWide(*p));
        if (self->also) self->also(r);
        std::lock_guard lock(self->mutex);
        self->reports.push_back(r);
        self->changed.notify_all();
    }
    bool waitFor(size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return reports.size() >= count; });
    }
    Report at(size_t index) {
        std::lock_guard lock(mutex);
        return reports.at(index);
    }
    // Came (true) and went (false), in order.
    std::vector<bool> comings() {
        std::lock_guard lock(mutex);
        std::vector<bool> out;
        for (const Report& r : reports) out.push_back(r.came);
        return out;
    }
};

// Answers the looks for the listed cameras as a script says (all cameras alike), the script's
// last answer once it has run out, and counts the looks.
struct ScriptedLooks {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bool> script;
    size_t looks = 0;

    ptpsock::CameraLook look() {
        return [this](const std::vector<ptpsock::DevicePath>& cameras, const ptpsock::Wake&) {
            std::lock_guard lock(mutex);
            const bool answer = script[std::min(looks, script.size() - 1)];
            ++looks;
            changed.notify_all();
            return std::vector<bool>(cameras.size(), answer);
        };
    }
    bool waitForLooks(size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return looks >= count; });
    }
};

size_t countLinesWith(const std::vector<std::string>& lines, const std::string& text) {
    return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    }));
}

class DiscoveryTest : public TransportFixture {
protected:
    void listCameras(const std::string& text) {
        settings.cameraListFile = (folder / "cameras.conf").string();
        std::ofstream(settings.cameraListFile) << text;
        makeTransport();
    }
    PtpiStatus setCallback(Listener* listener) {
        return transport->vtbl->SetDeviceCallback(transport, 1, listener ? &Listener::callback : nullptr,
                                                  listener);
    }
};

TEST_F(DiscoveryTest, StaticListReportsEachCameraWithItsDescription) {
    ScriptedLooks looks;
    looks.script = {true};  // every camera answers
    settings.lookForListed = looks.look();
    listCameras(
        "# fixed cameras\n"
        "\n"
        "192.168.1.20 15740 {6B2C4A10-8E31-4F5B-9C2D-0A1B2C3D4E5F} 04B0 0427 00010000 PTP,MTP Studio camera "
        "2\r\n"
        "fe80::1 15741 {00000000-0000-0000-0000-0000000000AA} 4a9 32b4 10000 PTP Back room\n"
        "badhost! 15740 {00000000-0000-0000-0000-0000000000AB} 04B0 0427 00010000 PTP Bad host\n");
    Listener listener;
    ASSERT_EQ(setCallback(&listener), PTPS_OK);
    ASSERT_TRUE(listener.waitFor(2));
    ASSERT_EQ(setCallback(nullptr), PTPS_OK);
    std::lock_guard lock(listener.mutex);
    ASSERT_EQ(listener.reports.size(), 2u);
    const Report& studio =
        listener.reports[0].name == "Studio camera 2" ? listener.reports[0] : listener.reports[1];
    const Report& back = &studio == &listener.reports[0] ? listener.reports[1] : listener.reports[0];
    EXPECT_TRUE(studio.came);
    EXPECT_EQ(studio.path, "ptpip://192.168.1.20:15740/{6B2C4A10-8E31-4F5B-9C2D-0A1B2C3D4E5F}");
    EXPECT_EQ(studio.id, "{6B2C4A10-8E31-4F5B-9C2D-0A1B2C3D4E5F}");
    EXPECT_EQ(studio.vendor, "04B0");
    EXPECT_EQ(studio.product, "0427");
    EXPECT_EQ(studio.version, 0x10000u);
    EXPECT_EQ(studio.protocols, (std::vector<std::string>{"PTP", "MTP"}));
    EXPECT_EQ(back.path, "ptpip://[fe80::1]:15741/{00000000-0000-0000-0000-0000000000AA}");
    EXPECT_EQ(back.name, "Back room");
}

TEST_F(DiscoveryTest, MalformedListLinesAreSkipped) {
    const char* bad[] = {
        "127.0.0.1 15740 {6B2C4A10-8E31-4F5B-9C2D-0A1B2C3D4E5F} 04B0 0427 00010000 PTP",  // no name
        "127.0.0.1 0 {6B2C4A10-8E31-4F5B-9C2D-0A1B2C3D4E5F} 04B0 0427 00010000 PTP Cam",
        "127.0.0.1 70000 {6B2C4A10-8E31-4F5B-9C2D-0A1B2C3D4E5F} 04B0 0427 00010000 PTP Cam",
        "127.0.0.1 15740 6B2C4A10-8E31-4F5B-9C2D-0A1B2C3D4E5F 04B0 0427 00010000 PTP Cam",
        "127.0.0.1 15740 {6B2C4A10-8E31-4F5B-9C2D-0A1B2C3D4E5F} 0x4B0 0427 00010000 PTP Cam",
        "127.0.0.1 15740 {6B2C4A10-8E31-4F5B-9C2D-0A1B2C3D4E5F} 04B0 0427 123456789 PTP Cam",
        "127.0.0.1/x 15740 {6B2C4A10-8E31-4F5B-9C2D-0A1B2C3D4E5F} 04B0 0427 00010000 PTP Cam",
        "127.0.0.1 15740",
    };
    for (const char* line : bad) EXPECT_TRUE(ptpsock::parseCameraList(line).empty()) << line;
    EXPECT_EQ(
        ptpsock::parseCameraList(std::string(bad[1]) +
                                 "\n  # x\n127.0.0.1 1 {6B2C4A10-8E31-4F5B-9C2D-0A1B2C3D4E5F} 1 2 3 P C")
            .size(),
        1u);
}

// The administrators' own files beside the list: "*.conf" in name order, after the list; other
// names, folders and cameras listed again add nothing.
TEST_F(DiscoveryTest, DropInFilesAreReadBesideTheList) {
    const auto line = [](int port, const std::string& name) {
        return "127.0.0.1 " + std::to_string(port) +
               " {6B2C4A10-8E31-4F5B-9C2D-0A1B2C3D4E5F} 04B0 0427 1 $DSC " + name + "\n";
    };
    const std::filesystem::path list = folder / "cameras.conf", dropIns = folder / "cameras.d";
    std::filesystem::create_directories(dropIns / "folder.conf");
    std::ofstream(list) << line(1, "Shipped");
    std::ofstream(dropIns / "b.conf") << line(3, "Second") << line(1, "Again");
    std::ofstream(dropIns / "a.conf") << line(2, "First");
    std::ofstream(dropIns / "c.conf~") << line(4, "Backup");
    std::ofstream(dropIns / ".conf") << line(5, "Hidden");
    std::ofstream(dropIns / "notes.txt") << line(6, "Notes");
    std::vector<std::string> names;
    for (const ptpsock::ListedCamera& camera : ptpsock::readCameraLists(list.string(), dropIns.string()))
        names.push_back(camera.info.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Shipped", "First", "Second"}));
    // Either alone is read too, and a missing one adds nothing.
    EXPECT_EQ(ptpsock::readCameraLists((folder / "none").string(), dropIns.string()).size(), 3u);
    EXPECT_EQ(ptpsock::readCameraLists(list.string(), "").size(), 1u);
}

TEST_F(DiscoveryTest, DevicePathsAreCheckedAndRoundTrip) {
    const std::string guid = "{6B2C4A10-8E31-4F5B-9C2D-0A1B2C3D4E5F}";
    for (const std::string& good : {"ptpip://10.0.0.2:15740/" + guid, "ptpip://cam-1.local:1/" + guid,
                                    "ptpip://[fe80::1]:65535/" + guid}) {
        auto path = ptpsock::parseDevicePath(good);
        ASSERT_TRUE(path) << good;
        EXPECT_EQ(ptpsock::formatDevicePath(*path), good);
    }
    for (const std::string& bad :
         {"ptpip://10.0.0.2/" + guid, "ptpip://10.0.0.2:0/" + guid, "ptpip://10.0.0.2:65536/" + guid,
          "ptpip://10.0.0.2:15740x/" + guid, "ptpip://:15740/" + guid, "ptpip://a b:1/" + guid,
          "ptpip://[fe80::1:1/" + guid, "ptpip://[fe80::g]:1/" + guid, "http://10.0.0.2:15740/" + guid,
          "ptpip://10.0.0.2:15740/" + guid + "x", "ptpip://" + std::string(250, 'a') + ":1/" + guid}) {
        EXPECT_FALSE(ptpsock::parseDevicePath(bad)) << bad;
    }
}

TEST_F(DiscoveryTest, TxtRecordsGiveTheDescription) {
    auto info =
        ptpsock::cameraFromTxt("Cam", {"guid={6b2c4a10-8e31-4f5b-9c2d-0a1b2c3d4e5f}", "vid=04B0", "pid=zz",
                                       "pver=10001", "proto=PTP,,X", "guid=ignored", "noequals"});
    ASSERT_TRUE(info);
    EXPECT_EQ(info->deviceId, "{6B2C4A10-8E31-4F5B-9C2D-0A1B2C3D4E5F}");
    EXPECT_EQ(info->name, "Cam") << "the service name stands in for a missing name key";
    EXPECT_EQ(info->vendorId, "04B0");
    EXPECT_EQ(info->productId, "") << "not hexadecimal";
    EXPECT_EQ(info->protocolVersion, 0x10001u);
    EXPECT_EQ(info->protocols, (std::vector<std::string>{"PTP", "X"}));
    EXPECT_EQ(
        ptpsock::cameraFromTxt("Cam", {"name=Studio", "guid={6B2C4A10-8E31-4F5B-9C2D-0A1B2C3D4E5F}"})->name,
        "Studio");
    EXPECT_FALSE(ptpsock::cameraFromTxt("Cam", {"vid=04B0"})) << "no guid, no camera";
    EXPECT_FALSE(ptpsock::cameraFromTxt("Cam", {"guid=6B2C4A10"}));
}

TEST_F(DiscoveryTest, TheCallbackMayOpenCamerasAndUnregisteringWaitsForIt) {
    FakeCamera camera;
    listCameras("127.0.0.1 " + std::to_string(camera.port()) + " " + ptpip::guidToText(camera.guid()) +
                " 04B0 0427 00010000 PTP Fake\n");
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    std::atomic<bool> finished{false};
    PtpiStatus connectStatus = PTPS_FAIL;
    Listener listener;
    listener.also = [&](const Report& r) {
        // The transport holds nothing that ConnectDev needs while it calls back.
        connectStatus = transport->vtbl->ConnectDev(transport, widen(r.path).c_str(), 0);
        entered.set_value();
        released.wait();
        finished = true;
    };
    ASSERT_EQ(setCallback(&listener), PTPS_OK);
    entered.get_future().wait();
    EXPECT_EQ(connectStatus, PTPS_OK);

    std::atomic<bool> unregistered{false};
    auto unregister = std::async(std::launch::async, [&] {
        setCallback(nullptr);
        unregistered = true;
        return finished.load();
    });
    EXPECT_FALSE(unregistered.load());
    release.set_value();
    EXPECT_TRUE(unregister.get()) << "unregistering returned while the callback still ran";

    // A callback registered later hears of the cameras present.
    Listener later;
    ASSERT_EQ(setCallback(&later), PTPS_OK);
    ASSERT_TRUE(later.waitFor(1));
    ASSERT_EQ(setCallback(nullptr), PTPS_OK);
    EXPECT_EQ(later.reports[0].name, "Fake");
}

// A camera switched on after the transport started, or switched off and on again, comes and
// goes with its answers; a single missed look is no going, and a camera that does not answer is
// said once for each time it is away, not for every look.
TEST_F(DiscoveryTest, ListedCameraComesWhenItAnswersAndGoesWhenItStops) {
    ScriptedLooks looks;
    looks.script = {false, false, false, true, false, true, true, false, false, false, false, true};
    settings.lookForListed = looks.look();
    settings.listedLookMs = 1;
    orvel::test::LogLines log;
    listCameras(
        "192.0.2.7 15740 {6B2C4A10-8E31-4F5B-9C2D-0A1B2C3D4E5F} 04B0 0427 00010000 $DSC Late camera\n");
    Listener listener;
    ASSERT_EQ(setCallback(&listener), PTPS_OK);
    ASSERT_TRUE(looks.waitForLooks(looks.script.size() + 2));
    ASSERT_TRUE(listener.waitFor(3));
    ASSERT_EQ(setCallback(nullptr), PTPS_OK);
    makeTransport();  // its watch gone: no line is logged into `log` after this
    EXPECT_EQ(listener.comings(), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(listener.reports[0].path, "ptpip://192.0.2.7:15740/{6B2C4A10-8E31-4F5B-9C2D-0A1B2C3D4E5F}");
    EXPECT_EQ(countLinesWith(log.lines, "\"Late camera\" at 192.0.2.7:15740 does not answer"), 1u);
    EXPECT_EQ(countLinesWith(log.lines, "\"Late camera\" at 192.0.2.7:15740 answers no more"), 1u);
}

// A camera in session with a process here is present by its session: no look disturbs it, and
// looks that would fail do not report it gone; once the session ends the looks take over again.
TEST_F(DiscoveryTest, ACameraHeldInSessionIsNotLookedAt) {
    ScriptedLooks looks;
    looks.script = {false};
    settings.lookForListed = looks.look();
    settings.listedLookMs = 1;
    listCameras("192.0.2.7 15740 {6B2C4A10-8E31-4F5B-9C2D-0A1B2C3D4E5F} 04B0 0427 00010000 $DSC Held\n");
    auto session = std::make_unique<ptpsock::DeviceLock>();
    ASSERT_EQ(ptpsock::DeviceLock::acquire(settings.lockFolder, settings.consoleUid,
                                           *ptpip::guidFromText("{6B2C4A10-8E31-4F5B-9C2D-0A1B2C3D4E5F}"),
                                           *session),
              PTPS_OK);
    Listener listener;
    ASSERT_EQ(setCallback(&listener), PTPS_OK);
    ASSERT_TRUE(listener.waitFor(1));
    {
        std::lock_guard lock(looks.mutex);
        EXPECT_EQ(looks.looks, 0u);
    }
    session.reset();
    ASSERT_TRUE(listener.waitFor(2));
    ASSERT_EQ(setCallback(nullptr), PTPS_OK);
    makeTransport();
    EXPECT_EQ(listener.comings(), (std::vector<bool>{true, false}));
}

// The looks of the transport itself: a camera that accepts a connection is present (and is
// opened no session by the look), one whose port refuses is not, and one that stops accepting goes.
TEST_F(DiscoveryTest, ListedCamerasAreLookedForByAConnection) {
    auto camera = std::make_unique<FakeCamera>();
    // A port of this machine that nobody listens on for as long as the test holds it.
    orvel::UniqueFd closedPort(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(closedPort.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(closedPort.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    settings.listedLookMs = 20;
    orvel::test::LogLines log;
    listCameras("127.0.0.1 " + std::to_string(camera->port()) + " " + ptpip::guidToText(camera->guid()) +
                " 04B0 0427 00010000 $DSC Switched on\n127.0.0.1 " + std::to_string(ntohs(address.sin_port)) +
                " {00000000-0000-0000-0000-0000000000AC} 04B0 0427 00010000 $DSC Switched off\n");
    Listener listener;
    ASSERT_EQ(setCallback(&listener), PTPS_OK);
    ASSERT_TRUE(listener.waitFor(1));
    EXPECT_EQ(listener.at(0).name, "Switched on");
    EXPECT_TRUE(listener.at(0).came);
    EXPECT_TRUE(camera->initiators().empty()) << "a look opened a session";
    camera.reset();
    // Two looks missed, by which time the refusing port has been looked at as often.
    ASSERT_TRUE(listener.waitFor(2));
    ASSERT_EQ(setCallback(nullptr), PTPS_OK);
    makeTransport();
    EXPECT_EQ(listener.comings(), (std::vector<bool>{true, false}));
    EXPECT_EQ(listener.reports[1].name, "Switched on");
    EXPECT_EQ(countLinesWith(log.lines, "\"Switched off\" at 127.0.0.1:"), 1u);
}

}  // namespace
