#include <gtest/gtest.h>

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
    EXPECT_EQ(rig.await([&] { rig.controller->readResponderCfg(); }).payload, ok(true));
    return rig.controller->registerPairedAdapter();
}

}  // namespace

TEST(Registration, TheClientFrameworkReceivesTheAdaptersRecord) {
    TempFolder app;
    fs::create_directory_symlink(RECORDING_FRAMEWORK, app.path() / "OvNimbrelLM7.framework");
    EXPECT_TRUE(registerThrough(app.path()));
    EXPECT_EQ(fileText(app.path() / "registration.txt"),
              "starts 1\nsize 48\nenabled 1\nname LM8 adapter\nid {A3A2A1A0-A5A4-A7A6-A8A9-AAABACADAEAF}\n"
              "vendor 0000000A\nproduct \n");
}

TEST(Registration, WithoutTheFrameworkNothingHappens) {
    TempFolder app;
    EXPECT_FALSE(registerThrough(app.path()));
    EXPECT_TRUE(fs::is_empty(app.path()));
    // Without a responder configuration there is nothing to register.
    ControllerRig rig(0, 0, app.path());
    EXPECT_FALSE(rig.controller->registerPairedAdapter());
}

TEST(Registration, LoaderRefusesLongPathsAndMissingHandles) {
    DaemonClientHandle* handle = nullptr;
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
    ASSERT_EQ(loadDaemonClientFramework((app.path() / "Empty.framework").c_str(), &handle), 0);
    EXPECT_EQ(daemonClientSetup(handle, &client), -1);
    EXPECT_EQ(unloadDaemonClientFramework(handle), 0);
}

namespace {

const fs::path kStage = ORVEL_STAGE_DIR;

}  // namespace

TEST(RegistrationEndToEnd, OurDaemonListsTheRegisteredAdapter) {
    for (const fs::path& needed : {kStage / "lib/orvel/Nimbrel", kStage / "lib/orvel/OvNimbrelLM7.framework"})
        ASSERT_TRUE(fs::exists(needed)) << needed << " is not built";
    TempFolder app;
    orvel::test::NimbrelBesideTheApplication daemon(app.path());
    ASSERT_TRUE(daemon.start());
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
    ASSERT_TRUE(hostGuid(thisComputer, app.path()));
    ControllerRig rig(0, 0, app.path());
    rig.connect();
    rig.controller->setEditMode(AdapterController::kEditAdd);
    ConnectionProfile* profile = rig.controller->newEditProfile();
    profile->setProfileName("Pairing");
    ASSERT_TRUE(profile->pairWithThisComputer(app.path()));
    EXPECT_EQ(rig.await([&] { rig.controller->storeProfile(*profile); }).payload, ok(true));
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
    ASSERT_EQ(unloadDaemonClientFramework(handle), 0);
    NimbrelPairedDeviceInfo device{};
    device.size = sizeof device;
    device.friendlyName = device.deviceId = device.vendorId = device.productId = L"x";
    EXPECT_EQ(client->vtbl->AddPairedDevice(client, &device), 0);
    EXPECT_NE(fileText(app.path() / "registration.txt").find("name x\n"), std::string::npos);
}
