/*
 * Tests how a camera launch is turned into environment variables, a message tool choice and a
 * started command. The first tests call CameraEnvironment and MessageToolCase directly, without
 * starting a process. The last one sends the same kind of target through a ProcessLauncher and
 * reads back what the command wrote to disk.
 */
#include "CameraEnvironment.h"
#include "FileText.h"
#include "HandlerFiles.h"
#include "ProcessLauncher.h"

#include <gtest/gtest.h>

#include <algorithm>

using orvel::test::fileText;

namespace nimbrel {

namespace {

// The quotes in the friendly name and the ampersand in the device ID are characters a shell acts
// on, so a value pasted into the command text would show up as a changed or broken result.
LaunchTarget Target(std::string command) {
    return LaunchTarget{L"ptpip://127.0.0.1:15740/{6B2C}",
                        L"Front \"Door\"",
                        L"Cam&1",
                        L"04B0",
                        L"0427",
                        L"",
                        std::move(command)};
}

}  // namespace

TEST(CameraEnvironment, ReplacesEarlierCameraVariablesAndKeepsTheRest) {
    // peOther goes although no new value replaces it, so old entries are dropped by their prefix
    // and not by matching names. PATH and HOME keep their order, and the camera's variables follow
    // them.
    std::vector<std::string> env =
        CameraEnvironment({"PATH=/usr/bin", "peDeviceID=stale", "peOther=x", "HOME=/root"}, Target("x"));
    EXPECT_EQ(env, (std::vector<std::string>{"PATH=/usr/bin", "HOME=/root",
                                             "peDevicePath=ptpip://127.0.0.1:15740/{6B2C}",
                                             "peFriendlyName=Front \"Door\"", "peDeviceID=Cam&1",
                                             "peVendorID=04B0", "peProductID=0427", "peAppProtocol=$DSC"}));
}

// The transport's names are UTF-32: a character beyond the Basic Multilingual Plane reaches
// the storage server whole.
TEST(CameraEnvironment, NamesBeyondTheBasicPlaneArriveWhole) {
    LaunchTarget target = Target("x");
    target.friendlyName = L"Cam \U0001F4F7";
    const std::vector<std::string> env = CameraEnvironment({}, target);
    // U+1F4F7 must become the one four-byte UTF-8 sequence F0 9F 93 B7, not two separately encoded
    // surrogates.
    EXPECT_NE(std::find(env.begin(), env.end(), "peFriendlyName=Cam \xF0\x9F\x93\xB7"), env.end());
}

// The result depends on command and protocol together: LMMessage gives 1 for "LM8S,$DPS", 2 for
// "$DPS" alone and 0 for PTP, while another program gives 0 even with LM8S.
TEST(CameraEnvironment, CommandsForTheMessageTool) {
    struct Case {
        const char* command;
        const wchar_t* protocol;
        int message;
    } cases[] = {
        {"/x/Pickwell.app/Contents/Frameworks/OvtAutoLauncher -a", L"PTP", 1},
        {"\"/x/OvWirelessPrint.app/Contents/MacOS/OvWirelessPrint\"", L"LM8S", 2},
        {"/x/LMMessage.app/Contents/MacOS/LMMessage", L"LM8S,$DPS", 1},
        {"/x/LMMessage.app/Contents/MacOS/LMMessage", L"$DPS", 2},
        {"/x/LMMessage.app/Contents/MacOS/LMMessage", L"PTP", 0},
        {"/usr/bin/true", L"LM8S", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(MessageToolCase(c.command, c.protocol), c.message) << c.command;
}

TEST(ProcessLauncher, RunsTheHandlerCommandWithTheCameraInItsOwnEnvironment) {
    HandlerFolder folder("nimbrel-launcher");
    std::filesystem::path record = folder.path / "record.env";
    LauncherSettings settings;
    settings.ownPath = "/nonexistent/Nimbrel";
    settings.messageToolPath = folder.path / "LMMessage";
    settings.environment = {"PATH=/usr/bin:/bin", "peDeviceID=stale"};
    settings.consoleUid = [] { return std::nullopt; };
    {
        ProcessLauncher launcher(settings);
        // Quotes in the camera's name cannot break out: it arrives as a value, not as text of the command.
        launcher.Launch(Target("env > '" + record.string() + "'"));
        // A shell creates the target of a redirection before it looks for the program, so running
        // this as a plain command would leave the .tool file behind even though the program does
        // not exist.
        launcher.Launch(
            Target("/x/OvWirelessPrint.app/Contents/MacOS/OvWirelessPrint > '" + record.string() + ".tool'"));
        // The record is written by another process, so the launcher is drained before the file is
        // read.
        launcher.Drain();
    }
    std::string env = fileText(record);
    EXPECT_NE(env.find("peFriendlyName=Front \"Door\"\n"), std::string::npos) << env;
    EXPECT_NE(env.find("peDeviceID=Cam&1\n"), std::string::npos);
    EXPECT_EQ(env.find("stale"), std::string::npos);
    EXPECT_NE(env.find("peAppProtocol=$DSC\n"), std::string::npos);
    // The message tool's case is never run; with nobody at the console nothing starts.
    EXPECT_FALSE(std::filesystem::exists(record.string() + ".tool"));
}

}  // namespace nimbrel
