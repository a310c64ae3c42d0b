// Opening, closing and dropping cameras; locations; the hot-plug application.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "WaitFor.h"

#include "HotPlugAction.h"
#include "ModuleFixture.h"
#include "orvel/plist.h"

namespace kavrel {
namespace {

// Checks what opening, closing and dropping a camera leave behind in the host, in gLocationList
// and on the fake camera, then which application the hot-plug preference selects and how it is
// started. Some tests call the module's callbacks directly; others go through the host with
// OpenCamera. The location list, the transport and the quit request are global, so the fixture
// prepares them before each test and cleans up after it. This path equals the one the fixture's
// StartedDevice hands out, so removing it takes out the entry an open has added.
const std::wstring kPath = L"ptpip://127.0.0.1:15740/{6B2C4A10-8E31-4F5B-9C2D-0A1B2C3D4E5F}";

class ModuleCallbacks : public test::ModuleFixture {};

TEST_F(ModuleCallbacks, TwoOpensInOneSecondRegisterTwoLocations) {
    ICAObjectInfo scratch;
    // Location 0 does not open a camera: the module registers a new location numbered by the clock
    // and answers "file not found". The fixture's clock stands at 1000, so the second call finds
    // that number taken and uses 1001.
    EXPECT_EQ(_ICD_OpenDevice(0, &scratch), kICAFileNotFound);
    EXPECT_EQ(_ICD_OpenDevice(0, &scratch), kICAFileNotFound);
    EXPECT_TRUE(host().locationRegistered(1000));
    EXPECT_TRUE(host().locationRegistered(1001)) << "the same clock second takes the next free number";
    host().closeAll();
}

TEST_F(ModuleCallbacks, AnOpenWithoutAStartedDeviceLeavesNothing) {
    // The fixture's StartedDevice now returns -8 and no path, so the open ends before there is a
    // camera to talk to.
    test::g_haveStartedDevice = false;
    EXPECT_FALSE(OpenCamera());
    EXPECT_TRUE(host().empty());
    EXPECT_TRUE(gLocationList.Empty());
}

TEST_F(ModuleCallbacks, AnOpenThatFailsInTheSessionLeavesNothing) {
    struct Case {
        uint16_t op;
        ICAError result;
    };
    // These are the steps of an open in turn: device info, session, storage list. Refusing one at
    // a time shows that each step undoes what the earlier ones set up, and that the first reports
    // a different code from the other two.
    for (Case c : {Case{0x1001, kICAInvalidResponse}, Case{0x1002, kICACommunicationErr},
                   Case{0x1004, kICACommunicationErr}}) {
        // A fresh camera for each case, so that Released tells of this open and not of an earlier
        // one.
        test::FakeCamera failing;
        gTransport = failing.Transport();
        failing.Answer(c.op, [](const PtpiCommand&) {
            test::FakeAnswer a;
            a.response = 0x2002;
            return a;
        });
        ICAObjectInfo device;
        EXPECT_EQ(_ICD_OpenDevice(5, &device), c.result) << std::hex << c.op;
        EXPECT_TRUE(failing.Released());
        EXPECT_TRUE(gLocationList.Empty());
        EXPECT_EQ(device.privateData, nullptr);
    }
}

TEST_F(ModuleCallbacks, AnEventThreadThatCannotStartFailsTheOpenAndLeavesNothing) {
    // In a child process that may start no thread (root is bound by the limit only as another user).
    auto openWithoutThreads = [&] {
        // The limit is lowered in the child process alone; in the test process it would also stop
        // later tests from starting threads.
        const rlimit none{0, 0};
        if ((::getuid() == 0 && ::setresuid(65534, 65534, 65534) != 0) ||
            ::setrlimit(RLIMIT_NPROC, &none) != 0)
            return 10;
        ICAObjectInfo device;
        const ICAError result = _ICD_OpenDevice(5, &device);
        // Each number names the check that failed, so the exit status of the child tells which one
        // it was: 11 for the result, 12 for the camera, 13 for the location list and 14 for the
        // record.
        return result != kICAMemoryFull ? 11
               : !camera.Released()     ? 12
               : !gLocationList.Empty() ? 13
               : device.privateData     ? 14
                                        : 0;
    };
    // _Exit ends the child without running destructors or exit handlers, so it does not repeat the
    // test program's cleanup.
    EXPECT_EXIT(std::_Exit(openWithoutThreads()), ::testing::ExitedWithCode(0), "");
}

TEST_F(ModuleCallbacks, NamesTheDeviceByModelAndFlagsItsStorages) {
    struct Case {
        std::u16string model;
        std::vector<uint32_t> storages;
        std::string name;
        uint32_t flags;
    };
    // An empty model gives "PTPCamera" as the object's name but "PTPIPCamera" as the handler's. In
    // the second row the empty name stands for the model itself in UTF-8, unshortened. Flags are 3
    // with a storage and 2 without, so bit 1 tells of storages.
    const Case cases[] = {
        {u"", {0x00010001}, "PTPCamera", 3},
        {u"Studio \u00e9 camera with a model name longer than thirty-two bytes", {}, "", 2},
    };
    for (const Case& c : cases) {
        camera.SetDeviceInfo({0x1001}, c.model);
        camera.SetStorages(c.storages);
        const ICAObjectInfo* device = OpenCamera();
        ASSERT_TRUE(device);
        std::string expected =
            c.name.empty() ? "Studio \xc3\xa9 camera with a model name longer than thirty-two bytes" : c.name;
        EXPECT_EQ(device->name, expected);
        EXPECT_EQ(device->flags, c.flags);
        EXPECT_EQ(device->type, kICADevice);
        EXPECT_EQ(device->subtype, kICADeviceCamera);
        EXPECT_EQ(device->thumbnailSize, 9229u);
        auto* handler = static_cast<PTPPrivInfo*>(device->privateData)->handler;
        EXPECT_EQ(handler->DeviceName(), c.model.empty() ? "PTPIPCamera" : expected);
        host().closeAll();
        // The list entry is taken out so that the next case opens with the path not yet listed.
        removeUsbLocation(kPath);
    }
}

TEST_F(ModuleCallbacks, ClosingNeedsItsRecords) {
    EXPECT_EQ(_ICD_CloseDevice(nullptr), kICAParamError);
    ICAObjectInfo bare;
    EXPECT_EQ(_ICD_CloseDevice(&bare), kICAParamError);
    ASSERT_TRUE(OpenCamera());
    host().closeAll();
    // One session was opened, so closing must send exactly one 0x1003.
    EXPECT_EQ(camera.CountOf(0x1003), 1u) << "the session is closed";
    EXPECT_TRUE(camera.Released());
}

TEST_F(ModuleCallbacks, DroppingTheLastCameraQuitsAndOneOfTwoDoesNot) {
    gLocationList.Add(L"ptpip://a", 1);
    gLocationList.Add(L"ptpip://b", 2);
    EXPECT_EQ(AEEventHandlerCallback("ptpip://a", 9), kICANoError);
    EXPECT_FALSE(host().quitRequested());
    EXPECT_EQ(AEEventHandlerCallback("ptpip://nothing", 15), kICAParamError);
    EXPECT_FALSE(host().quitRequested());
    EXPECT_EQ(AEEventHandlerCallback("ptpip://b", 9), kICANoError);
    EXPECT_TRUE(host().quitRequested());
    EXPECT_EQ(AEEventHandlerCallback("ptpip://b", 9), kICAParamError) << "unknown; the quit check still runs";
}

TEST_F(ModuleCallbacks, ReadsTheDropPathWithinTheMessage) {
    gLocationList.Add(L"ptpip://a", 1);
    // The length ends the path at nine characters, so X and Y must not be read as part of it.
    const char unterminated[] = {'p', 't', 'p', 'i', 'p', ':', '/', '/', 'a', 'X', 'Y'};
    EXPECT_EQ(AEEventHandlerCallback(unterminated, 9), kICANoError);
    // The drop above removed the entry, so it is added again for the next form.
    gLocationList.Add(L"ptpip://a", 1);
    // Here the length covers the whole array, and the path ends at the first zero inside it.
    const char withZero[] = "ptpip://a\0garbage";
    EXPECT_EQ(AEEventHandlerCallback(withZero, sizeof withZero), kICANoError);
    EXPECT_EQ(AEEventHandlerCallback(nullptr, 0), kICAParamError);
}

class HotPlug : public test::ModuleFixture {
protected:
    // Writes a preference file for this host under the test root. Without a value the file still
    // exists but lacks the key, which is a different case from an empty path.
    void WritePreference(const std::optional<std::string>& value) {
        std::filesystem::create_directories(root.path() / "etc");
        // The preference file's name carries this identifier in upper case, split into groups of
        // 8, 4, 4, 4 and 12 digits. The two must agree or the preference is not found.
        std::ofstream(root.path() / "etc/machine-id") << "0123456789abcdef0123456789abcdef\n";
        auto folders = orvel::paths::userFolders(::getuid());
        ASSERT_TRUE(folders);
        std::filesystem::create_directories(folders->preferences / "ByHost");
        orvel::Value::Dictionary prefs;
        if (value) prefs.emplace("HotPlugActionPath", *value);
        ASSERT_TRUE(
            orvel::writePlistFile(folders->preferences / "ByHost" /
                                      "com.apple.ImageCapture2.01234567-89AB-CDEF-0123-456789ABCDEF.plist",
                                  orvel::Value(prefs)));
    }
};

TEST_F(HotPlug, TakesTheHostIdentifierFromTheMachineId) {
    WritePreference(std::nullopt);
    EXPECT_EQ(HostIdentifier(), "01234567-89AB-CDEF-0123-456789ABCDEF");
}

TEST_F(HotPlug, OpensNothingForNoApplicationEmptyMissingOrAbsentPaths) {
    for (std::optional<std::string> value :
         {std::optional<std::string>(), std::optional<std::string>("No application"),
          std::optional<std::string>(""), std::optional<std::string>((root.path() / "nowhere").string())}) {
        WritePreference(value);
        EXPECT_FALSE(HotPlugApplication()) << value.value_or("(absent)");
    }
    // The file is created without execute permission and is still returned, so the lookup does not
    // depend on that permission.
    std::ofstream(root.path() / "viewer") << "#!/bin/sh\n";
    WritePreference((root.path() / "viewer").string());
    EXPECT_EQ(HotPlugApplication(), root.path() / "viewer");
}

// The fields of /proc/<pid>/stat after the command name: state, parent, group, session.
struct ProcessStat {
    char state = '?';
    pid_t parent = 0, group = 0, session = 0;
};

std::optional<ProcessStat> StatOf(const std::string& pid) {
    std::ifstream file("/proc/" + pid + "/stat");
    std::string line;
    // The command name stands in brackets and may itself hold spaces or a closing bracket, so the
    // fields are read after the last one. "42 (a) b) S 1 42 42" gives state S, parent 1, group 42
    // and session 42. Entries of /proc that are not processes, or that ended meanwhile, give no
    // value.
    if (!std::getline(file, line) || line.rfind(')') == std::string::npos) return std::nullopt;
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    ProcessStat stat;
    if (!(rest >> stat.state >> stat.parent >> stat.group >> stat.session)) return std::nullopt;
    return stat;
}

TEST_F(HotPlug, StartsTheApplicationInItsOwnSessionAndLeavesNoChildBehind) {
    const std::filesystem::path started = root.path() / "started";
    // It writes its session (the sixth field of its stat line) where the test reads it.
    std::ofstream(root.path() / "viewer")
        << "#!/bin/sh\ncut -d' ' -f6 /proc/$$/stat > '" << started.string() << ".tmp'\nmv '"
        << started.string() << ".tmp' '" << started.string() << "'\n";
    std::filesystem::permissions(root.path() / "viewer", std::filesystem::perms::owner_all);
    WritePreference((root.path() / "viewer").string());

    OpenHotPlugApplication();
    // Whatever it started is no child of ours, running or ended: nothing for us to reap.
    const std::string self = std::to_string(::getpid());
    // An ended child stays in /proc until its parent collects it, so this finds finished children
    // as well as running ones.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::optional<ProcessStat> stat = StatOf(entry.path().filename());
        EXPECT_FALSE(stat && stat->parent == ::getpid())
            << "child " << entry.path().filename() << " in state " << stat->state;
    }
    // The application runs on its own after the call has returned, so its file may appear later.
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(started); }));
    pid_t session = 0;
    std::ifstream(started) >> session;
    // Zero would mean that no number could be read from the file.
    EXPECT_NE(session, 0);
    EXPECT_NE(session, ::getsid(0));
}

}  // namespace
}  // namespace kavrel
