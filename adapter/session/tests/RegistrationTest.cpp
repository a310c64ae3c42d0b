/*
 * Follows an adapter's registration from the controller through the loaded client framework to
 * what receives it. registerThrough drives a ControllerRig against a given application folder, and
 * each test decides what that folder holds: a recording framework that writes registration.txt,
 * nothing at all, or a running daemon whose device list is read back. Other tests call the loader
 * directly in its order of load, setup and unload. The pairing test goes the opposite way and
 * checks what the adapter stores about this computer.
 */
#include <gtest/gtest.h>
#include "TestPlaces.h"

#include <algorithm>

#include "Adapter/AppUtilities.h"
#include "ControllerRig.h"
#include "FileText.h"
#include "Nimbrel/NimbrelClient.h"
#include "NimbrelBesideTheApplication.h"
#include "OvNimbrelLM7/NimbrelLM7.h"
#include "TempFolder.h"

using orvel::test::fileText;

using namespace lumetra;
using orvel::test::TempFolder;
using namespace lumetra::test;
namespace fs = std::filesystem;

namespace {

// Connects, reads the responder configuration and registers the adapter.
bool registerThrough(const fs::path& applicationFolder) {
    ControllerRig rig(0, 0, applicationFolder);
    rig.connect();
    // The configuration has to be read first: it supplies what is registered, and without it
    // registerPairedAdapter returns false.
    EXPECT_EQ(rig.await([&] { rig.controller->readResponderCfg(); }).payload, ok(true));
    return rig.controller->registerPairedAdapter();
}

}  // namespace

TEST(Registration, TheClientFrameworkReceivesTheAdaptersRecord) {
    TempFolder app;
    fs::create_directory_symlink(RECORDING_FRAMEWORK, app.path() / "OvNimbrelLM7.framework");
    EXPECT_TRUE(registerThrough(app.path()));
    // The id is the text form of a GUID with the bytes A0 to AF: its first three fields are
    // little-endian, so A0 A1 A2 A3 prints as A3A2A1A0, while the last eight bytes keep their
    // order.
    EXPECT_EQ(fileText(app.path() / "registration.txt"),
              "starts 1\nsize 48\nenabled 1\nname LM8 adapter\nid {A3A2A1A0-A5A4-A7A6-A8A9-AAABACADAEAF}\n"
              "vendor 0000000A\nproduct \n");
}

TEST(Registration, WithoutTheFrameworkNothingHappens) {
    TempFolder app;
    EXPECT_FALSE(registerThrough(app.path()));
    // The failed registration must also leave no file behind in the application folder.
    EXPECT_TRUE(fs::is_empty(app.path()));
    // Without a responder configuration there is nothing to register.
    ControllerRig rig(0, 0, app.path());
    EXPECT_FALSE(rig.controller->registerPairedAdapter());
}

TEST(Registration, LoaderRefusesLongPathsAndMissingHandles) {
    DaemonClientHandle* handle = nullptr;
    // One slash and 511 letters make 512 characters, 513 bytes with the terminator.
    const std::string longPath = "/" + std::string(511, 'x');
    EXPECT_EQ(loadDaemonClientFramework(longPath.c_str(), &handle), -1);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(loadDaemonClientFramework(nullptr, &handle), -1);
    EXPECT_EQ(loadDaemonClientFramework("/nonexistent/OvNimbrelLM7.framework", &handle), -1);
    NimbrelClient* client = nullptr;
    EXPECT_EQ(daemonClientSetup(nullptr, &client), -1);
    EXPECT_EQ(unloadDaemonClientFramework(nullptr), -1);

    // A bundle without the entry.
    TempFolder app;
    fs::create_directories(app.path() / "Empty.framework/Contents/MacOS");
    // Loading succeeds although the bundle holds no code; the lack shows only in
    // daemonClientSetup. The handle is valid all the same and still has to be unloaded.
    ASSERT_EQ(loadDaemonClientFramework((app.path() / "Empty.framework").c_str(), &handle), 0);
    EXPECT_EQ(daemonClientSetup(handle, &client), -1);
    EXPECT_EQ(unloadDaemonClientFramework(handle), 0);
}

namespace {

const fs::path kStage = orvel::test::stageFolder();

}  // namespace

TEST(RegistrationEndToEnd, OurDaemonListsTheRegisteredAdapter) {
    // Both build products are checked up front, so a missing one is reported by name and not as a
    // daemon that fails to start.
    for (const fs::path& needed : {kStage / "lib/orvel/Nimbrel", kStage / "lib/orvel/OvNimbrelLM7.framework"})
        ASSERT_TRUE(fs::exists(needed)) << needed << " is not built";
    TempFolder app;
    orvel::test::NimbrelBesideTheApplication daemon(app.path());
    ASSERT_TRUE(daemon.start());
    // An empty list beforehand proves that the one device found later comes from this
    // registration.
    EXPECT_TRUE(daemon.listedDevices().empty());
    EXPECT_TRUE(registerThrough(app.path()));
    const std::vector<NimbrelDeviceInfo> devices = daemon.listedDevices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(std::wstring(devices[0].deviceId), L"{A3A2A1A0-A5A4-A7A6-A8A9-AAABACADAEAF}");
    EXPECT_EQ(std::wstring(devices[0].friendlyName), L"LM8 adapter");
    EXPECT_EQ(std::wstring(devices[0].vendorId), L"0000000A");
    EXPECT_EQ(std::wstring(devices[0].productId), L"");
    EXPECT_EQ(devices[0].paired, 1u);
    EXPECT_EQ(devices[0].enabled, 1u);
}

TEST(Pairing, TheAdapterReceivesThisComputersGuidAndShortHostName) {
    TempFolder app;
    fs::create_directory_symlink(kStage / "lib/orvel/Ptpsock.framework", app.path() / "Ptpsock.framework");
    Guid thisComputer{};
    // The expected identifier is obtained from the same folder that pairWithThisComputer gets
    // below, so both must yield the same GUID.
    ASSERT_TRUE(hostGuid(thisComputer, app.path()));
    ControllerRig rig(0, 0, app.path());
    rig.connect();
    rig.controller->setEditMode(AdapterController::kEditAdd);
    ConnectionProfile* profile = rig.controller->newEditProfile();
    profile->setProfileName("Pairing");
    ASSERT_TRUE(profile->pairWithThisComputer(app.path()));
    EXPECT_EQ(rig.await([&] { rig.controller->storeProfile(*profile); }).payload, ok(true));
    // The profile is decoded again from the bytes the simulated adapter stored, so the checks
    // cover the encoding as sent and not just the object in memory.
    const std::vector<std::vector<uint8_t>> stored = rig.adapter().profiles(0);
    ASSERT_EQ(stored.size(), 1u);
    ConnectionProfile received;
    received.readDataset(stored[0].data(), stored[0].size());
    ASSERT_EQ(received.pairedHosts().size(), 1u);
    EXPECT_EQ(received.pairedHosts()[0].identifier, thisComputer);
    const std::string name = ptpStringToText(received.pairedHosts()[0].name);
    EXPECT_EQ(name, hostName());
    EXPECT_LE(received.pairedHosts()[0].name.size(), 40u) << "at most 39 characters and the terminator";
}

TEST(Registration, TheClientOutlivesTheHandleThatLoadedIt) {
    // Callers never release the client: its code must stay loaded after the handle is freed.
    TempFolder app;
    fs::create_directory_symlink(RECORDING_FRAMEWORK, app.path() / "OvNimbrelLM7.framework");
    DaemonClientHandle* handle = nullptr;
    ASSERT_EQ(loadDaemonClientFramework((app.path() / "OvNimbrelLM7.framework").c_str(), &handle), 0);
    NimbrelClient* client = nullptr;
    ASSERT_EQ(daemonClientSetup(handle, &client), 0);
    // The handle goes before the client is used. If this unloaded the code as well, the call
    // through vtbl below would jump into unmapped memory.
    ASSERT_EQ(unloadDaemonClientFramework(handle), 0);
    NimbrelPairedDeviceInfo device{};
    device.size = sizeof device;
    // All four fields share one literal, which has static storage and so outlives the call.
    device.friendlyName = device.deviceId = device.vendorId = device.productId = L"x";
    EXPECT_EQ(client->vtbl->AddPairedDevice(client, &device), 0);
    EXPECT_NE(fileText(app.path() / "registration.txt").find("name x\n"), std::string::npos);
}

TEST(RegistrationEndToEnd, ALongDisplayNameIsCutAtACharacterAndALongIdentifierIsRefused) {
    TempFolder app;
    orvel::test::NimbrelBesideTheApplication daemon(app.path());
    ASSERT_TRUE(daemon.start());
    DaemonClientHandle* handle = nullptr;
    ASSERT_EQ(loadDaemonClientFramework((app.path() / "OvNimbrelLM7.framework").c_str(), &handle), 0);
    NimbrelClient* client = nullptr;
    ASSERT_EQ(daemonClientSetup(handle, &client), 0);
    // The record only points into name and id. Temporaries passed as arguments live until the end
    // of the calling expression, which covers the AddPairedDevice call.
    const auto add = [&](const std::wstring& name, const std::wstring& id) {
        NimbrelPairedDeviceInfo device{};
        device.size = sizeof device;
        device.enabled = 1;
        device.friendlyName = name.c_str();
        device.deviceId = id.c_str();
        device.vendorId = L"0000000A";
        device.productId = L"";
        return client->vtbl->AddPairedDevice(client, &device);
    };
    // The adapter's name as its UTF-16 units: the 63rd and 64th are one character, which goes whole.
    const std::wstring paired = std::wstring(62, L'a') + L"\xD83D\xDCF7" + L"bc";
    // The name has 62 + 2 + 2 = 66 units. Cutting it at 63 would keep the first half of the
    // surrogate pair alone, so the listed name ends after the 62 letters.
    EXPECT_EQ(add(paired, L"{00000000-0000-0000-0000-000000000001}"), 0);
    // With no pair at the cut, 63 of the 70 letters remain.
    EXPECT_EQ(add(std::wstring(70, L'b'), L"{00000000-0000-0000-0000-000000000002}"), 0);
    // An identifier of 64 units is refused and not shortened; the final list of two entries shows
    // that nothing of it was registered.
    EXPECT_NE(add(L"too long an id", std::wstring(64, L'1')), 0);
    EXPECT_EQ(unloadDaemonClientFramework(handle), 0);

    std::vector<std::wstring> listed;
    for (const NimbrelDeviceInfo& device : daemon.listedDevices())
        listed.push_back(std::wstring(device.friendlyName) + L"|" + device.deviceId);
    // Sorting makes the comparison independent of the order in which the daemon lists its devices.
    std::sort(listed.begin(), listed.end());
    const std::vector<std::wstring> expected = {
        std::wstring(62, L'a') + L"|{00000000-0000-0000-0000-000000000001}",
        std::wstring(63, L'b') + L"|{00000000-0000-0000-0000-000000000002}"};
    EXPECT_EQ(listed, expected);
}
