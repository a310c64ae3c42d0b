// The destination folder end to end: a person picks a folder and the viewer on page 550; other
// readers of property lists (plistutil, Python's plistlib) read the five keys; then the suite's main
// job under the same root (the camera simulator, OvPtpipStorage and its plug-in OvtTarrow3)
// stores the camera's pictures in that folder.
#include <gtest/gtest.h>
#include "TestPlaces.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ActionCompletedViewController.h"
#include "ApplicationHarness.h"
#include "OvtPictureChoices/LumetraPreferences.h"
#include "RunProgram.h"
#include "SelectDestinationFolderViewController.h"
#include "SimProcess.h"
#include "ViewerConfigurationScope.h"
#include "WaitFor.h"
#include "orvel/processes.h"
#include "orvel/ui/panels.h"

using namespace lumetra;
using namespace lumetra::test;
using orvel::ui::testing::Driver;
using orvel::ui::testing::WhenShown;
namespace fs = std::filesystem;

namespace {

// The standard output of a program that succeeded, or "failed: " and what it printed.
std::string outputOf(const std::vector<std::string>& argv) {
    std::string output;
    return orvel::test::runProgram(argv, &output) == 0 ? output : "failed: " + output;
}

// The five keys, as JSON, of each property list named on the command line.
constexpr const char* kReadFiveKeys =
    "import json, plistlib, sys\n"
    "keys = ['DestinationFolderPath', 'DestinationFolderPrefFileName', 'DestinationFolderValueName',\n"
    "        'UseExternalFolder', 'ShowWithApp']\n"
    "for name in sys.argv[1:]:\n"
    "    with open(name, 'rb') as f: found = plistlib.load(f)\n"
    "    print(json.dumps([found[k] for k in keys]))\n";

class DestinationFolderEndToEnd : public ApplicationHarness {
protected:
    ViewerConfigurationScope viewers{root};
};

TEST_F(DestinationFolderEndToEnd, TheChosenFolderReceivesTheCamerasPictures) {
    viewers.configurePrograms(true, false);
    const fs::path chosen = root.folder("received pictures");

    launch();
    ASSERT_TRUE(waitForPage(100));
    delegate->windowController()->forward(SelectDestinationFolderViewController::kIdentifier);
    WhenShown answer([&](Driver& panel) {
        panel.type(orvel::ui::Panel::kPathFieldTag, chosen.string());
        panel.click("Open");
    });
    driver->click("Choose…");
    ASSERT_TRUE(driver->waitUntil([&] { return answer.ran(); }, std::chrono::seconds(20)));
    ASSERT_EQ(answer.failure(), "");
    driver->choose(SelectDestinationFolderViewController::kShowWithAppPopUpTag, "Glimvane");
    driver->click("Next");
    ASSERT_EQ(currentPage(), ActionCompletedViewController::kIdentifier);
    const fs::path file = destinationPlacesOf(getuid())->preferenceFile;
    ASSERT_TRUE(fs::exists(file));

    // plistutil turns the file into a binary property list; plistlib reads both forms alike.
    const fs::path binary = root / "Lumetra.bplist";
    ASSERT_EQ(outputOf({"plistutil", "-i", file.string(), "-o", binary.string()}), "");
    const std::string keys = "[\"" + chosen.string() + "\", \"\", \"\", false, 0]\n";
    EXPECT_EQ(outputOf({"python3", "-c", kReadFiveKeys, file.string(), binary.string()}), keys + keys);

    // The main job below the same root: the plug-in reads the file the wizard wrote.
    const fs::path camera = root.folder("camera");
    for (const char* picture : {"DSC_0001.JPG", "DSC_0002.TIF"})
        fs::copy_file(fs::path(TRANSFER_SAMPLES) / picture, camera / picture);
    fs::create_directories(root / "var/log/orvel");
    std::ofstream(root / "var/log/orvel/PtpipStorage.log");
    const std::string guid = "{5A1E0C2B-7D3F-4E21-9B8A-998877665544}";
    SimProcess sim({"--guid", guid, "--name", "Orvel D7", "--objects", camera.string(), "--once"});
    ASSERT_NE(sim.port(), 0);
    orvel::SpawnRequest storage;
    storage.program = STORAGE_PROGRAM;
    storage.arguments = {"-root", root.path().string(), "-plugin",
                         orvel::test::stageFolder() + "/lib/orvel/OvtTarrow3.bundle"};
    storage.environment = {"peDevicePath=" + sim.devicePath(guid), "peDeviceID=E2ECAM",
                           "peFriendlyName=Orvel D7"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name))
            storage.environment.push_back(std::string(name) + "=" + value);
    storage.endsWithStarter = true;  // a test killed on the way leaves no server behind
    const pid_t server = orvel::spawnProcess(storage);
    int status = -1;
    if (!waitFor([&] { return waitpid(server, &status, WNOHANG) == server; }, std::chrono::minutes(2))) {
        kill(server, SIGKILL);
        waitpid(server, &status, 0);
        FAIL() << "OvPtpipStorage did not end";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    std::vector<std::string> stored;
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(chosen / "E2ECAM/DCIM", ignored))
        if (entry.is_regular_file()) stored.push_back(entry.path().filename().string());
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (std::vector<std::string>{"DSC_0001.JPG", "DSC_0002.TIF"}));
    EXPECT_FALSE(fs::exists(ovt::PreferencePlacesOf(getuid())->pictures / "Lumetra/E2ECAM"))
        << "nothing goes to the default folder";
}

}  // namespace
