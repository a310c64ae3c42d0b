// OvPtpipStorage end to end against the camera simulator, through the real
// transport (Ptpsock.framework beside the program's bundle).
#include "EndToEndSupport.h"
#include "RunProgram.h"
#include "SimProcess.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace storage_test;

// A simulator serving the pictures of one folder on a free loopback port, under
// an identifier of its own.
class Simulator {
public:
    Simulator(const fs::path& pictures, const fs::path& log, const std::vector<std::string>& faults)
        : m_guid(NewGuid()), m_process(Arguments(pictures, log, faults, m_guid)) {}
    bool Running() const { return m_process.port() > 0; }
    std::string DevicePath() const { return m_process.devicePath(m_guid); }

private:
    static std::string NewGuid() {
        static int count = 0;
        char guid[64];
        std::snprintf(guid, sizeof guid, "{4F52564C-4341-4D00-8000-%04X%08X}", ++count & 0xFFFF,
                      unsigned(::getpid()));
        return guid;
    }
    static std::vector<std::string> Arguments(const fs::path& pictures, const fs::path& log,
                                              const std::vector<std::string>& faults,
                                              const std::string& guid) {
        std::vector<std::string> args = {"--objects", pictures.string(), "--guid",
                                         guid,        "--log",           log.string()};
        for (const std::string& fault : faults) args.insert(args.end(), {"--fault", fault});
        return args;
    }

    const std::string m_guid;
    SimProcess m_process;
};

std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = char(generator());
    return bytes;
}

// The value of `key=` in a simulator log line.
std::string Field(const std::string& line, const std::string& key) {
    size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return "";
    at += key.size() + 2;
    return line.substr(at, line.find(' ', at) - at);
}

class OvPtpipStorageWithSimulator : public StorageServerTest {
protected:
    void SetUp() override {
        StorageServerTest::SetUp();
        fs::create_directories(Pictures());
    }
    fs::path Pictures() const { return m_root / "pictures"; }
    fs::path SimulatorLog() const { return m_root / "camera.log"; }

    void AddPicture(const std::string& name, const std::string& bytes) const {
        std::ofstream(Pictures() / name, std::ios::binary) << bytes;
    }

    pid_t Start(const Simulator& camera, const PluginFolder& plugin, const std::string& deviceID = "CAM1",
                const fs::path& transport = {}) {
        std::vector<std::string> environment = {"peDevicePath=" + camera.DevicePath(),
                                                "peDeviceID=" + deviceID,
                                                "peFriendlyName=" + plugin.Path().string()};
        if (!transport.empty()) environment.push_back("peTransport=" + transport.string());
        return StartProgram(RecordingPlugin(), environment);
    }

    // The staged transport in a prefix of this test's own, whose ptpsock.conf
    // holds `settings`: the bundle reads its settings beside its own place.
    fs::path TransportWithSettings(const std::string& settings) const {
        const fs::path stageLib = fs::path(STORAGE_PROGRAM).parent_path() / "../../../..";
        const fs::path prefix = m_root / "prefix";
        fs::create_directories(prefix / "lib/orvel");
        fs::create_directories(prefix / "etc/orvel");
        fs::copy(stageLib / "orvel/Ptpsock.framework", prefix / "lib/orvel/Ptpsock.framework",
                 fs::copy_options::recursive);
        for (const fs::directory_entry& entry : fs::directory_iterator(stageLib))
            if (!entry.is_directory())
                fs::create_symlink(entry.path(), prefix / "lib" / entry.path().filename());
        std::ofstream(prefix / "etc/orvel/ptpsock.conf") << settings;
        return prefix / "lib/orvel/Ptpsock.framework";
    }

    std::vector<std::string> CameraLog(const std::string& op) const {
        return Matching(Lines(SimulatorLog()), "op=" + op + " ");
    }
    // The parameter of every transfer-job request the camera got.
    std::vector<std::string> JobResults() const {
        std::vector<std::string> results;
        for (const std::string& line : CameraLog("0x9010")) results.push_back(Field(line, "params"));
        return results;
    }
};

TEST_F(OvPtpipStorageWithSimulator, EveryPictureArrivesByteIdentical) {
    const std::string large = RandomBytes(2621440 + 17, 1);
    const std::string small = RandomBytes(10, 2);
    AddPicture("DSC_0001.JPG", large);
    AddPicture("DSC_0002.NEF", small);
    Simulator camera(Pictures(), SimulatorLog(), {});
    ASSERT_TRUE(camera.Running());
    PluginFolder plugin(m_root / "plugin");
    plugin.Mode("accept");

    ASSERT_EQ(0, WaitForExit(Start(camera, plugin)));
    EXPECT_EQ(large, plugin.Received("DSC_0001.JPG"));
    EXPECT_EQ(small, plugin.Received("DSC_0002.NEF"));
    EXPECT_EQ((std::vector<std::string>{"0x00002001", "0x00002001", "0x00002001", "0x00002001"}),
              JobResults());
    EXPECT_EQ(4u, CameraLog("0x101B").size());
    EXPECT_EQ("commit", Matching(plugin.Log(), "commit").at(0));
    EXPECT_TRUE(LeftInReceivingFolder().empty());

    // The log's transaction numbers are those on the wire.
    std::vector<unsigned long> logged;
    std::vector<unsigned long> wire;
    for (const std::string& line : Lines(LogPath())) {
        size_t at = line.find("CMD Sent : ");
        if (at != std::string::npos)
            logged.push_back(std::stoul(line.substr(line.find("TransID=") + 8, 10), nullptr, 16));
    }
    for (const std::string& line : Lines(SimulatorLog()))
        wire.push_back(std::stoul(Field(" " + line, "tid")));
    EXPECT_EQ(wire, logged);
}

TEST_F(OvPtpipStorageWithSimulator, JobResultsFollowWhatHappenedToEachPicture) {
    struct Case {
        const char* name;
        const char* mode;
        const char* fault;
        std::vector<std::string> results;
    };
    const std::string ok = "0x00002001";
    const Case cases[] = {
        {"plug-in refuses", "refuse", nullptr, {ok, ok, ok}},
        {"plug-in query error", "query-error", nullptr, {ok, "0x00002002", ok}},
        {"plug-in transfer error", "transfer-error", nullptr, {ok, "0x00002002", ok}},
        {"camera answers 0x2007", "accept", "respond=0x101B:0x2007", {ok, "0x00002007", ok}},
        {"camera answers 0x2019", "accept", "respond=0x101B:0x2019", {ok, "0x00002002", ok}},
        {"undefined job kind", "accept", "job-undefined-kind", {ok, "0x00002002", ok, ok}},
        {"end of session first", "accept", "job-end-first", {ok}},
    };
    AddPicture("A.JPG", RandomBytes(100, 3));
    for (const Case& c : cases) {
        fs::remove(SimulatorLog());
        std::vector<std::string> faults;
        if (c.fault) faults.push_back(c.fault);
        Simulator camera(Pictures(), SimulatorLog(), faults);
        ASSERT_TRUE(camera.Running()) << c.name;
        PluginFolder plugin(m_root / c.name);
        plugin.Mode(c.mode);
        // A camera of its own: a file another case left must not be resumed here.
        ASSERT_EQ(0, WaitForExit(Start(camera, plugin, "CAM" + std::to_string(&c - cases)))) << c.name;
        EXPECT_EQ(c.results, JobResults()) << c.name;
        EXPECT_EQ("release", plugin.Log().back()) << c.name;
    }
}

TEST_F(OvPtpipStorageWithSimulator, AnInterruptedPictureResumesAtTheFirstMissingByte) {
    const std::string picture = RandomBytes(3145728, 4);
    AddPicture("DSC_0100.JPG", picture);
    Simulator camera(Pictures(), SimulatorLog(), {"cut-after=2621440"});
    ASSERT_TRUE(camera.Running());
    PluginFolder plugin(m_root / "plugin");
    plugin.Mode("accept");

    ASSERT_EQ(0, WaitForExit(Start(camera, plugin)));
    auto files = TemporaryFiles();
    ASSERT_EQ(1u, files.size());
    const uint64_t kept = fs::file_size(files[0]);
    EXPECT_EQ(2u << 20, kept);  // the whole chunks before the cut
    EXPECT_EQ(picture.substr(0, kept), fileText(files[0]));

    const size_t readsBefore = CameraLog("0x101B").size();
    ASSERT_EQ(0, WaitForExit(Start(camera, plugin)));
    auto reads = CameraLog("0x101B");
    ASSERT_GT(reads.size(), readsBefore);
    EXPECT_EQ(std::to_string(kept), Field(reads[readsBefore], "offset"));
    EXPECT_EQ(picture, plugin.Received("DSC_0100.JPG"));
}

// A camera that answers probes but never finishes a partial read: the server
// gives the session up within the transaction bound (plus a margin for a busy
// machine), and the next session resumes the picture where the link stalled.
TEST_F(OvPtpipStorageWithSimulator, ACameraThatHangsIsLeftWithinTheBoundAndTheNextSessionStoresEverything) {
    const std::string large = RandomBytes(2621440 + 17, 7);
    const std::string small = RandomBytes(10, 8);
    AddPicture("DSC_0001.JPG", large);
    AddPicture("DSC_0002.NEF", small);
    Simulator camera(Pictures(), SimulatorLog(), {"hang-after=1500000"});  // inside the second chunk
    ASSERT_TRUE(camera.Running());
    PluginFolder plugin(m_root / "plugin");
    plugin.Mode("accept");
    constexpr int kBoundSeconds = 2;
    const fs::path transport =
        TransportWithSettings("transaction-seconds = " + std::to_string(kBoundSeconds) + "\n");

    const pid_t first = Start(camera, plugin, "CAM1", transport);
    ASSERT_TRUE(WaitUntil([&] {
        return !Matching(CameraLog("0x101B"), "op=0x101B").empty() &&
               fileText(SimulatorLog()).find("fault=hang") != std::string::npos;
    }));
    const auto hung = std::chrono::steady_clock::now();
    ASSERT_EQ(0, WaitForExit(first)) << "the server ends by itself";
    EXPECT_LT(std::chrono::steady_clock::now() - hung, std::chrono::seconds(kBoundSeconds + 5));
    EXPECT_TRUE(Matching(plugin.Log(), "transfer").empty());

    ASSERT_EQ(0, WaitForExit(Start(camera, plugin, "CAM1", transport)));
    EXPECT_TRUE(large == plugin.Received("DSC_0001.JPG"));
    EXPECT_TRUE(small == plugin.Received("DSC_0002.NEF"));
    const auto reads = CameraLog("0x101B");
    ASSERT_EQ(5u, reads.size());  // two chunks (the second hangs), the rest of it, then the small one
    EXPECT_EQ("1048576", Field(reads[2], "offset")) << "resumed at the first byte not received";
    EXPECT_TRUE(LeftInReceivingFolder().empty());
}

// The bound is on silence, not on a transaction: a camera that sends a
// chunk slowly but steadily, for longer than the bound, is never cut.
TEST_F(OvPtpipStorageWithSimulator, ASlowButSteadyCameraIsNotCut) {
    const std::string picture = RandomBytes(300000, 11);
    AddPicture("DSC_0001.JPG", picture);
    Simulator camera(Pictures(), SimulatorLog(), {"drip=20000:150"});  // about 2 s for the one chunk
    ASSERT_TRUE(camera.Running());
    PluginFolder plugin(m_root / "plugin");
    plugin.Mode("accept");
    const fs::path transport = TransportWithSettings("transaction-seconds = 1\n");

    ASSERT_EQ(0, WaitForExit(Start(camera, plugin, "CAM1", transport)));
    const auto reads = CameraLog("0x101B");
    ASSERT_EQ(1u, reads.size());
    EXPECT_NE(std::string::npos, reads[0].find("response=0x2001")) << reads[0];
    EXPECT_NE(std::string::npos, reads[0].find("fault=drip")) << reads[0];
    EXPECT_TRUE(picture == plugin.Received("DSC_0001.JPG"));
}

// A camera that writes each picture to two cards offers twins: the same
// path, size and date under two handles. Each is received into a file of its
// own and stored, also while the plug-in still stores the first.
TEST_F(OvPtpipStorageWithSimulator, TwinsFromTwoCardsAreEachReceivedAndStored) {
    const std::string first = RandomBytes(5000, 9);
    const std::string second = RandomBytes(5000, 10);
    const auto taken = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& [card, bytes] : {std::pair{"card1", first}, std::pair{"card2", second}}) {
        fs::create_directories(Pictures() / card);
        std::ofstream(Pictures() / card / "DSC_0001.JPG", std::ios::binary) << bytes;
        fs::last_write_time(Pictures() / card / "DSC_0001.JPG", taken);  // one capture date for both
    }
    Simulator camera(Pictures(), SimulatorLog(), {"job-twin"});
    ASSERT_TRUE(camera.Running());
    PluginFolder plugin(m_root / "plugin");
    plugin.Mode("hold");

    const pid_t server = Start(camera, plugin);
    const auto jobs = [&] { return Matching(CameraLog("0x9010"), "op=0x9010"); };
    ASSERT_TRUE(WaitUntil([&] { return jobs().size() >= 3; })) << "the twin is offered and answered";
    std::ofstream(plugin.Path() / "release").close();
    ASSERT_EQ(0, WaitForExit(server));

    ASSERT_EQ(4u, jobs().size());  // the pass after the commit ends the session at once
    EXPECT_NE(std::string::npos, jobs()[1].find("fault=twin path=/DCIM/100ORVEL/DSC_0001.JPG"));
    EXPECT_EQ((std::vector<std::string>{"0x00002001", "0x00002001", "0x00002001", "0x00002001"}),
              JobResults());
    EXPECT_EQ(2u, CameraLog("0x101B").size()) << "each twin's bytes come from the camera";
    const auto transfers = Matching(plugin.Log(), "transfer ");
    ASSERT_EQ(2u, transfers.size());
    EXPECT_NE(transfers[0], transfers[1]) << "one temporary file each";
    EXPECT_EQ(2u, Matching(plugin.Log(), "stored /DCIM/100ORVEL/DSC_0001.JPG 0").size());
    EXPECT_TRUE(second == plugin.Received("DSC_0001.JPG")) << "stored last, with its own bytes";
    EXPECT_TRUE(LeftInReceivingFolder().empty());
}

TEST_F(OvPtpipStorageWithSimulator, MalformedDatasetsEndTheSessionWithoutACrash) {
    AddPicture("A.JPG", RandomBytes(100, 5));
    for (const char* fault : {"job-short", "job-unterminated", "job-huge-count", "deviceinfo-short",
                              "deviceinfo-unterminated", "deviceinfo-huge-count"}) {
        fs::remove(SimulatorLog());
        Simulator camera(Pictures(), SimulatorLog(), {fault});
        ASSERT_TRUE(camera.Running()) << fault;
        PluginFolder plugin(m_root / fault);
        plugin.Mode("accept");
        ASSERT_EQ(0, WaitForExit(Start(camera, plugin))) << fault;
        EXPECT_TRUE(CameraLog("0x101B").empty()) << fault;
        EXPECT_EQ("release", plugin.Log().back()) << fault;
    }
}

TEST_F(OvPtpipStorageWithSimulator, AKilledOrStoppedServerLosesNoPictureAndStoresNoneTwice) {
    const std::vector<std::pair<std::string, std::string>> pictures = {{"A.JPG", RandomBytes(2621440 + 3, 7)},
                                                                       {"B.NEF", RandomBytes(10, 8)},
                                                                       {"C.JPG", RandomBytes(1258291, 9)}};
    for (const auto& [name, bytes] : pictures) AddPicture(name, bytes);

    struct Row {
        const char* point;
        int signal;
        const char* fault;
    };
    const Row rows[] = {
        {"receiving", SIGKILL, "stall-after=1048577"},
        {"receiving", SIGTERM, "stall-after=1048577"},
        {"after the confirmation", SIGKILL, nullptr},
        {"after the confirmation", SIGTERM, nullptr},
    };
    for (const Row& row : rows) {
        const std::string name = std::string(row.point) + (row.signal == SIGKILL ? " kill -9" : " SIGTERM");
        const bool holding = row.fault == nullptr;
        fs::remove(SimulatorLog());
        Simulator camera(Pictures(), SimulatorLog(),
                         row.fault ? std::vector<std::string>{row.fault} : std::vector<std::string>{});
        ASSERT_TRUE(camera.Running()) << name;
        PluginFolder plugin(m_root / name);
        plugin.Mode(holding ? "hold" : "accept");
        const std::string deviceID = "CAM" + std::to_string(&row - rows);

        pid_t server = Start(camera, plugin, deviceID);
        if (holding) {
            // The camera has been told about a picture the plug-in has not stored.
            ASSERT_TRUE(WaitUntil([&] {
                for (const std::string& line : CameraLog("0x9010"))
                    if (line.find("jobresult=0x2001 for=0x") != std::string::npos) return true;
                return false;
            })) << name;
            ASSERT_TRUE(WaitUntil([&] { return !Matching(plugin.Log(), "held ").empty(); })) << name;
        } else {
            // The camera has gone silent in the middle of a picture.
            ASSERT_TRUE(WaitUntil([&] {
                for (const std::string& line : CameraLog("0x101B"))
                    if (line.find("fault=stall") != std::string::npos) return true;
                return false;
            })) << name;
            // The first chunk may still be going to disk while the second is asked for.
            auto files = TemporaryFiles();
            ASSERT_EQ(1u, files.size()) << name;
            EXPECT_LE(fs::file_size(files[0]), 1048576u) << name;
        }
        ::kill(server, row.signal);
        if (row.signal == SIGTERM && holding) {
            ASSERT_TRUE(WaitUntil([&] { return Log().find("ending the session") != std::string::npos; }))
                << name;
            std::ofstream(plugin.Path() / "release");  // the queued stores finish
        }
        const int status = WaitForExit(server);
        EXPECT_EQ(row.signal == SIGKILL ? 128 : 0, status) << name;

        // Started again.
        plugin.Mode("accept");
        ASSERT_EQ(0, WaitForExit(Start(camera, plugin, deviceID))) << name;
        auto log = plugin.Log();
        for (const auto& [file, bytes] : pictures) {
            EXPECT_TRUE(bytes == plugin.Received(file)) << name << " " << file;
            EXPECT_EQ(1u, Matching(log, "stored /DCIM/100ORVEL/" + file + " 0").size())
                << name << " " << file;
        }
        EXPECT_TRUE(LeftInReceivingFolder().empty()) << name;
    }
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// exiftool's validation of a picture: the count and every warning.
std::string ValidationOf(const fs::path& picture) {
    std::string output;
    if (orvel::test::runProgram({"exiftool", "-validate", "-warning", "-a", picture.string()}, &output) != 0)
        return "exiftool failed on " + picture.string();
    return output;
}

// The bytes from a JPEG's scan on: what the stamp must leave as it is.
std::string ScanData(const std::string& jpeg) {
    size_t scan = jpeg.find("\xFF\xDA");
    return scan == std::string::npos ? std::string() : jpeg.substr(scan);
}

TEST_F(OvPtpipStorageWithSimulator, AKillWhileThePlugInStoresLosesNoPictureAndStoresNoneTwice) {
    // Real pictures through OvtTarrow3; the test stops the plug-in at one
    // point of a store (PausePoints, preloaded) and ends the process there.
    const std::string sample = fileText(SAMPLE_JPEG);
    const std::map<std::string, std::string> pictures = {{"A.JPG", sample + RandomBytes(3 << 20, 10)},
                                                         {"B.DAT", RandomBytes(1 << 20, 11)},
                                                         {"C.JPG", sample + RandomBytes(1 << 20, 12)}};
    for (const auto& [name, bytes] : pictures) AddPicture(name, bytes);

    struct Row {
        const char* point;
        int signal;
        bool copyRoad;  // blocks cannot be inserted (as on tmpfs): pictures are stamped into a copy
    };
    // On this one file system a picture is stamped in its received file, which
    // becomes the stored one (link, insert, inserted, stamped, place-link,
    // named-link), as B.DAT, stored unchanged, becomes a second name of its
    // received file; where blocks cannot be inserted, pictures take the copy
    // road (stamp, copy, place).
    const Row rows[] = {
        {"stamp", SIGKILL, true},       {"stamp", SIGTERM, true},       {"copy", SIGKILL, true},
        {"copy", SIGTERM, true},        {"place", SIGKILL, true},       {"place", SIGTERM, true},
        {"link", SIGKILL, false},       {"link", SIGTERM, false},       {"insert", SIGKILL, false},
        {"insert", SIGTERM, false},     {"inserted", SIGKILL, false},   {"inserted", SIGTERM, false},
        {"stamped", SIGKILL, false},    {"stamped", SIGTERM, false},    {"place-link", SIGKILL, false},
        {"place-link", SIGTERM, false}, {"named-link", SIGKILL, false}, {"named-link", SIGTERM, false}};
    for (const Row& row : rows) {
        const std::string name = std::string("while ") + row.point +
                                 (row.signal == SIGKILL ? " kill -9" : " SIGTERM") +
                                 (row.copyRoad ? " (copy road)" : "");
        const std::string deviceID = "KILL" + std::to_string(&row - rows);
        fs::remove(SimulatorLog());
        Simulator camera(Pictures(), SimulatorLog(), {});
        ASSERT_TRUE(camera.Running()) << name;
        const fs::path pause = m_root / ("pause-" + deviceID);
        fs::create_directories(pause);
        std::vector<std::string> environment = {"peDevicePath=" + camera.DevicePath(),
                                                "peDeviceID=" + deviceID, "peFriendlyName=Orvel D7"};
        std::vector<std::string> paused = environment;
        paused.insert(paused.end(),
                      {std::string("LD_PRELOAD=") + PAUSE_POINTS, std::string("ORVEL_PAUSE_AT=") + row.point,
                       "ORVEL_PAUSE_DIR=" + pause.string()});
        if (row.copyRoad) {
            paused.push_back("ORVEL_NO_INSERT=1");
            environment.push_back("ORVEL_NO_INSERT=1");
            environment.push_back(std::string("LD_PRELOAD=") + PAUSE_POINTS);
        }
        pid_t server = StartProgram(TRANSFER_PLUGIN, paused);
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(pause / "paused"); })) << name;
        ::kill(server, row.signal);
        if (row.signal == SIGTERM) {
            ASSERT_TRUE(WaitUntil([&] { return Log().find("ending the session") != std::string::npos; }))
                << name;
            std::ofstream(pause / "go");  // the queued stores finish
        }
        EXPECT_EQ(row.signal == SIGKILL ? 128 : 0, WaitForExit(server)) << name;

        // Started again, without the pause.
        ASSERT_EQ(0, WaitForExit(StartProgram(TRANSFER_PLUGIN, environment))) << name;
        fs::path folder;
        for (auto entry =
                 fs::recursive_directory_iterator(m_root, fs::directory_options::skip_permission_denied);
             entry != fs::recursive_directory_iterator(); ++entry)
            if (entry->is_directory() && entry->path().filename() == "100ORVEL" &&
                entry->path().parent_path().parent_path().filename() == deviceID)
                folder = entry->path();
        ASSERT_FALSE(folder.empty()) << name;
        // Each picture once under its own name.
        std::vector<std::string> stored;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string()[0] != '.') stored.push_back(entry.path().filename());
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ((std::vector<std::string>{"A.JPG", "B.DAT", "C.JPG"}), stored) << name;
        EXPECT_TRUE(pictures.at("B.DAT") == fileText(folder / "B.DAT")) << name;
        for (const char* jpeg : {"A.JPG", "C.JPG"}) {
            const std::string stored = fileText(folder / jpeg);
            const std::string scan = ScanData(stored);
            EXPECT_FALSE(scan.empty()) << name << " " << jpeg;
            EXPECT_TRUE(ScanData(pictures.at(jpeg)) == scan) << name << " " << jpeg;
            // Stamped once: one Exif segment carrying the stamp, and the
            // head no longer than one stamp makes it.
            EXPECT_NE(std::string::npos, stored.find("Orvel StorageServerPlugin 3.3 M"))
                << name << " " << jpeg;
            EXPECT_LE(stored.size(), pictures.at(jpeg).size() + 8192) << name << " " << jpeg;
            EXPECT_EQ(1u, Count(stored.substr(0, stored.size() - scan.size()), std::string("Exif\0\0", 6)))
                << name << " " << jpeg;
            // Every segment where the format has it, whichever road and step.
            EXPECT_EQ(ValidationOf(Pictures() / jpeg), ValidationOf(folder / jpeg)) << name << " " << jpeg;
        }
        // The received file is not left with a stamp's mark (it may live on as the stored one).
        for (const char* file : {"A.JPG", "B.DAT", "C.JPG"})
            EXPECT_EQ(-1, ::getxattr((folder / file).c_str(), "user.orvel.stamping", nullptr, 0))
                << name << " " << file;
        // No received file and no record of the server's is left, and no
        // temporary of the plug-in's: no stored file's hidden temporary name,
        // no stamped copy.
        EXPECT_TRUE(TemporaryFiles().empty()) << name;
        EXPECT_TRUE(Records().empty()) << name;
        for (const auto& entry :
             fs::recursive_directory_iterator(m_root, fs::directory_options::skip_permission_denied)) {
            const std::string file = entry.path().filename();
            EXPECT_FALSE(file.rfind(".OvtTarrow3-", 0) == 0 || file.rfind("OvvTmp", 0) == 0)
                << name << ": " << entry.path();
        }
    }
}

TEST_F(OvPtpipStorageWithSimulator, ANewerInstanceTakesTheCameraOver) {
    AddPicture("A.JPG", RandomBytes(1000, 6));
    Simulator camera(Pictures(), SimulatorLog(), {"stall-on=0x9010"});
    ASSERT_TRUE(camera.Running());
    PluginFolder first(m_root / "first");
    first.Mode("accept");
    pid_t older = Start(camera, first);
    ASSERT_TRUE(waitFor([&] { return !CameraLog("0x9010").empty(); }, std::chrono::minutes(1)));

    PluginFolder second(m_root / "second");
    second.Mode("accept");
    EXPECT_EQ(0, WaitForExit(Start(camera, second)));
    EXPECT_EQ(0, WaitForExit(older));
    EXPECT_EQ("release", first.Log().back());
    EXPECT_EQ(fileText(Pictures() / "A.JPG"), second.Received("A.JPG"));
    EXPECT_NE(std::string::npos, Log().find("Responde code is : 1"));
}

}  // namespace
