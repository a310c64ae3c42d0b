// OvPtpipStorage end to end: the staged program against a scripted camera
// (FakeCamera.framework as its transport) and a plug-in that records what it
// is handed (RecordingPlugin.bundle).
#include "EndToEndSupport.h"
#include "FNFileUtils.h"
#include "ObjectRecord.h"
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace storage_test;

constexpr uint32_t kMiB = 1 << 20;

// The content expected for an object, computed from its handle: byte i is i * 31 + handle, modulo
// 256, so handle 7 starts 7, 38, 69. Handles less than 256 apart differ at every position, which
// shows up bytes taken from another object.
std::string ObjectBytes(uint32_t handle, uint32_t size) {
    std::string bytes(size, '\0');
    for (uint32_t i = 0; i < size; ++i) bytes[i] = char((uint64_t(i) * 31 + handle) & 0xFF);
    return bytes;
}

// The parameters of the transfer-job requests, in order.
std::vector<std::string> JobRequests(const std::vector<std::string>& requests) {
    // The prefix "op 0x9010 " has 10 characters, so "op 0x9010 0x2001" yields "0x2001". Each
    // request carries the result of the job before it, which makes this list the sequence of
    // results the camera was told.
    std::vector<std::string> jobs;
    for (const std::string& line : requests)
        if (line.rfind("op 0x9010 ", 0) == 0) jobs.push_back(line.substr(10));
    return jobs;
}

// One scripted camera and its plug-in folder under the test's root.
class Camera {
public:
    Camera(const fs::path& root, const std::string& name)
        : m_folder(root / name), m_plugin(m_folder / "plugin") {}
    void Scenario(const std::string& text) { std::ofstream(Path()) << text; }
    void PluginMode(const std::string& mode) { m_plugin.Mode(mode); }
    fs::path Path() const { return m_folder / "scenario"; }
    const PluginFolder& Plugin() const { return m_plugin; }
    // The request log lies beside the scenario file, under the same name with ".requests" added.
    std::vector<std::string> Requests() const { return Lines(m_folder / "scenario.requests"); }
    std::vector<std::string> PluginLog() const { return m_plugin.Log(); }
    std::string Received(const std::string& name) const { return m_plugin.Received(name); }
    // Clears the two logs, so that the next run's lines stand alone. The object records in the
    // receiving folder stay, since the resume and delivery tests depend on them.
    void ClearRecords() const {
        fs::remove(m_folder / "scenario.requests");
        m_plugin.ClearLog();
    }

private:
    fs::path m_folder;
    PluginFolder m_plugin;
};

// Whether the record at `path` reads back in `state`.
bool RecordSays(const fs::path& path, storage::FNObjectRecord::State state) {
    // A record that cannot be read counts as not being in the state, so a test can poll while the
    // program is still writing it.
    storage::FNObjectRecord record;
    return storage::ReadObjectRecord(FNWideString(path.c_str()), record) && record.state == state;
}

class OvPtpipStorage : public StorageServerTest {
protected:
    // The scenario file's path serves as the device path, and the plug-in's folder as the friendly
    // name, which is where the plug-in looks for plugin.conf and writes its log. Returns without
    // waiting: the caller must pass the process to WaitForExit.
    pid_t Start(const Camera& camera, const std::string& deviceID, const std::vector<std::string>& extra = {},
                const std::string& plugin = RecordingPlugin()) {
        return StartProgram(plugin,
                            {"peDevicePath=" + camera.Path().string(), "peDeviceID=" + deviceID,
                             "peFriendlyName=" + camera.Plugin().Path().string(),
                             "peTransport=" + std::string(STORAGE_TEST_BUNDLES) + "/FakeCamera.framework"},
                            extra);
    }
    int Run(const Camera& camera, const std::string& deviceID = "CAM1") {
        return WaitForExit(Start(camera, deviceID));
    }
    // Records of objects the camera has been told are received.
    size_t Confirmed() const {
        // Reads the records afresh on each call, so it can serve as a WaitUntil condition.
        size_t count = 0;
        for (const fs::path& record : Records())
            if (RecordSays(record, storage::FNObjectRecord::State::Confirmed)) ++count;
        return count;
    }
};

// The sizes cover the edges of chunking. 3145733 is 3 MiB and 5 bytes, so it takes four requests,
// and the last one still asks for a whole 0x100000. 10 bytes fit in one request, and the empty
// object needs none but must still reach the plug-in.
TEST_F(OvPtpipStorage, ReceivesEveryObjectByteIdenticalAndReportsEachJob) {
    Camera camera(m_root, "cam");
    camera.PluginMode("accept");
    camera.Scenario(
        "object 7 3145733 /DCIM/100ORVEL/DSC_0001.JPG 20140102T030405\n"
        "object 8 10 /DCIM/100ORVEL/DSC_0002.NEF 20140102T030406\n"
        "object 9 0 /DCIM/100ORVEL/DSC_0003.JPG 20140102T030407\n");
    ASSERT_EQ(0, Run(camera));

    EXPECT_EQ(ObjectBytes(7, 3145733), camera.Received("DSC_0001.JPG"));
    EXPECT_EQ(ObjectBytes(8, 10), camera.Received("DSC_0002.NEF"));
    EXPECT_EQ("", camera.Received("DSC_0003.JPG"));
    auto requests = camera.Requests();
    // Three objects, the end of the transfer session, then a new pass that ends the session.
    EXPECT_EQ((std::vector<std::string>{"0x2001", "0x2001", "0x2001", "0x2001", "0x2001"}),
              JobRequests(requests));
    EXPECT_EQ((std::vector<std::string>{"op 0x101b 0x7 0x0 0x100000", "op 0x101b 0x7 0x100000 0x100000",
                                        "op 0x101b 0x7 0x200000 0x100000", "op 0x101b 0x7 0x300000 0x100000",
                                        "op 0x101b 0x8 0x0 0x100000"}),
              Matching(requests, "op 0x101b"));
    // A missing line makes at(0) throw, which fails the test as well.
    EXPECT_EQ("op 0x1003", Matching(requests, "op 0x1003").at(0));

    auto plugin = camera.PluginLog();
    EXPECT_EQ("create CAM1", plugin.front());
    EXPECT_EQ("release", plugin.back());
    // The pass that only ends the session brings no second commit.
    EXPECT_EQ(1u, Matching(plugin, "commit").size());
    EXPECT_EQ(3u, Matching(plugin, "callback ").size());
    // Each file goes at its callback, or, stored before the camera was told,
    // once its record says so durably; none is left.
    for (const std::string& line : Matching(plugin, "callback "))
        EXPECT_TRUE(line.find(" deleted") != std::string::npos ||
                    line.find(" recorded stored") != std::string::npos)
            << line;
    EXPECT_TRUE(LeftInReceivingFolder().empty());
    std::string log = Log();
    // The transport's numbers: DeviceInfo 1, OpenSession 0, then 1, 2, ... again.
    EXPECT_NE(std::string::npos,
              log.find("CMD Sent : opGetDeviceInfo (0x00001001) (TransID=0x00000001, NumParams=0)"));
    EXPECT_NE(std::string::npos,
              log.find("CMD Sent : opOpenSession (0x00001002) (TransID=0x00000000, NumParams=1)"));
    EXPECT_NE(std::string::npos,
              log.find("CMD Sent : UNKNOWN(0x9010) (0x00009010) (TransID=0x00000001, NumParams=1)"));
    EXPECT_NE(std::string::npos,
              log.find("CMD Sent : opGetPartialObject (0x0000101B) (TransID=0x00000002, NumParams=3)"));
    EXPECT_NE(std::string::npos, log.find("----- Application finished. -----"));
}

TEST_F(OvPtpipStorage, ARelativeRootIsTakenFromTheWorkingFolderAtTheStart) {
    m_workingFolder = m_root.parent_path();
    // Only the last part of the root is passed, so the program can find the folder only by
    // resolving it against its working folder.
    m_rootArgument = m_root.filename().string();
    Camera camera(m_root, "cam");
    camera.PluginMode("accept");
    camera.Scenario("object 7 100 /DCIM/100ORVEL/DSC_0001.JPG 20140102T030405\n");
    ASSERT_EQ(0, Run(camera));
    EXPECT_EQ(ObjectBytes(7, 100), camera.Received("DSC_0001.JPG"));
    const auto transfers = Matching(camera.PluginLog(), "transfer ");
    ASSERT_EQ(1u, transfers.size());
    // The plug-in gets the received file by its absolute path, inside the root's receiving folder.
    const std::string temp = transfers[0].substr(transfers[0].rfind(' ') + 1);
    // Finding the prefix at position 0 means that the path starts with it. The path was cut out
    // after the last space of the "transfer" line, which holds as long as the receiving folder's
    // path has no space.
    EXPECT_EQ(0u, temp.rfind(ReceivingFolder().string() + "/", 0)) << temp;
    EXPECT_TRUE(LeftInReceivingFolder().empty());
}

// The interface lets a plug-in report a store from inside TransferObject: each
// object is then stored before the camera is told, and its record is settled
// on the settler's thread while the session goes on with the next one.
TEST_F(OvPtpipStorage, APlugInThatReportsFromInsideTheTransferGetsEveryObjectOnce) {
    Camera camera(m_root, "cam");
    camera.PluginMode("inline");
    std::string scenario;
    // The sizes run from 1000 to 1000 + 23 * 4099 = 95277 bytes, all different and all below one
    // chunk. The handles 10 to 33 double as the seconds of the capture time, so they must stay two
    // digits and below 60.
    const int kObjects = 24;
    for (int i = 0; i < kObjects; ++i)
        scenario += "object " + std::to_string(10 + i) + " " + std::to_string(1000 + i * 4099) +
                    " /DCIM/100ORVEL/DSC_" + std::to_string(1000 + i) + ".JPG 20140102T0304" +
                    std::to_string(10 + i) + "\n";
    camera.Scenario(scenario);
    ASSERT_EQ(0, Run(camera));

    for (int i = 0; i < kObjects; ++i)
        EXPECT_EQ(ObjectBytes(10 + i, 1000 + i * 4099),
                  camera.Received("DSC_" + std::to_string(1000 + i) + ".JPG"))
            << i;
    auto plugin = camera.PluginLog();
    EXPECT_EQ(size_t(kObjects), Matching(plugin, "transfer ").size());
    EXPECT_EQ(size_t(kObjects), Matching(plugin, "callback ").size());
    EXPECT_EQ("release", plugin.back());
    // Two requests are taken off: the one answered with the end of the transfer session and the
    // one of the new pass. 24 objects therefore need 26 requests, all of them reporting success.
    EXPECT_EQ(size_t(kObjects), Matching(JobRequests(camera.Requests()), "0x2001").size() - 2);
    EXPECT_TRUE(LeftInReceivingFolder().empty());
    EXPECT_NE(std::string::npos, Log().find("----- Application finished. -----"));
}

// In each row the first request reports nothing yet and carries 0x2001; the second carries the
// result of the one object. In most rows a third follows for the new pass. The read count shows
// how far the object got: a refused one is never read, while a plug-in's transfer error comes
// after its single chunk.
TEST_F(OvPtpipStorage, JobResultsSentToTheCamera) {
    struct Case {
        const char* name;
        const char* mode;
        const char* fault;
        std::vector<std::string> jobs;
        size_t partialReads;
        size_t commits;
    };
    const Case cases[] = {
        {"plug-in refuses", "refuse", "", {"0x2001", "0x2001", "0x2001"}, 0, 1},
        {"plug-in query error", "query-error", "", {"0x2001", "0x2002", "0x2001"}, 0, 1},
        {"plug-in transfer error", "transfer-error", "", {"0x2001", "0x2002", "0x2001"}, 1, 1},
        {"camera answers 0x2007",
         "accept",
         "fault respond 0x101B 0x2007 1",
         {"0x2001", "0x2007", "0x2001"},
         1,
         1},
        {"camera answers 0x2019",
         "accept",
         "fault respond 0x101B 0x2019 1",
         {"0x2001", "0x2002", "0x2001"},
         1,
         1},
        {"chunk longer than asked", "accept", "fault oversize", {"0x2001", "0x2002", "0x2001"}, 1, 1},
        {"chunk past the object's end", "accept", "fault past-end", {"0x2001", "0x2002", "0x2001"}, 1, 1},
        {"empty chunk", "accept", "fault empty-chunk", {"0x2001", "0x2002", "0x2001"}, 1, 1},
        {"undefined job kind",
         "accept",
         "fault undefined-kind",
         {"0x2001", "0x2002", "0x2001", "0x2001"},
         1,
         1},
        {"end of session first", "accept", "fault end-first", {"0x2001"}, 0, 0},
    };
    for (const Case& c : cases) {
        // The case's index makes the folder and the device ID unique. All cases offer the same
        // object, so under a shared ID a file left by one of them could be resumed by the next.
        Camera camera(m_root, std::string("cam-") + std::to_string(&c - cases));
        camera.PluginMode(c.mode);
        camera.Scenario(std::string("object 5 100 /DCIM/A.JPG 20140102T030405\n") + c.fault + "\n");
        ASSERT_EQ(0, Run(camera, "ID" + std::to_string(&c - cases))) << c.name;
        auto requests = camera.Requests();
        EXPECT_EQ(c.jobs, JobRequests(requests)) << c.name;
        EXPECT_EQ(c.partialReads, Matching(requests, "op 0x101b").size()) << c.name;
        auto plugin = camera.PluginLog();
        EXPECT_EQ(c.commits, Matching(plugin, "commit").size()) << c.name;
        EXPECT_EQ("release", plugin.back()) << c.name;
    }
}

TEST_F(OvPtpipStorage, ResumesAnInterruptedObjectAndNeverRereadsACompleteOne) {
    // The cut at 2621440 bytes falls in the middle of the third chunk, at 2.5 MiB. Only the two
    // whole chunks are kept, so the file has 2 MiB and the next session asks for offset 0x200000
    // alone.
    Camera camera(m_root, "cam");
    camera.PluginMode("accept");
    const std::string object = "object 3 3145728 /DCIM/100ORVEL/DSC_0100.JPG 20140102T030405\n";
    camera.Scenario(object + "fault cut-at 2621440\n");
    ASSERT_EQ(0, Run(camera));
    auto files = TemporaryFiles();
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ(2u * kMiB, fs::file_size(files[0]));
    const std::string name = files[0].filename();
    // The compared part holds the device ID, the path with '/' and '.' turned into '_', the
    // capture date and the size. The last 20 characters, extension included, are left out.
    EXPECT_EQ("CAM1__DCIM_100ORVEL_DSC_0100_JPG_20140102T030405_3145728_", name.substr(0, name.size() - 20));
    EXPECT_EQ(1u, Records().size());

    camera.ClearRecords();
    camera.Scenario(object);
    ASSERT_EQ(0, Run(camera));
    EXPECT_EQ((std::vector<std::string>{"op 0x101b 0x3 0x200000 0x100000"}),
              Matching(camera.Requests(), "op 0x101b"));
    EXPECT_EQ(ObjectBytes(3, 3145728), camera.Received("DSC_0100.JPG"));
    EXPECT_TRUE(LeftInReceivingFolder().empty());

    // A complete file the plug-in refused to take stays; the next session hands it over unread.
    Camera second(m_root, "second");
    // The error comes only after all 1000 bytes have been received, so what stays behind is a
    // complete file and not a partial one.
    second.PluginMode("transfer-error");
    second.Scenario("object 4 1000 /DCIM/B.JPG 20140102T030405\n");
    ASSERT_EQ(0, Run(second));
    ASSERT_EQ(1u, TemporaryFiles().size());
    second.ClearRecords();
    second.PluginMode("accept");
    ASSERT_EQ(0, Run(second));
    // No read at all: the bytes handed over are those of the first session.
    EXPECT_TRUE(Matching(second.Requests(), "op 0x101b").empty());
    EXPECT_EQ(ObjectBytes(4, 1000), second.Received("B.JPG"));
    EXPECT_TRUE(LeftInReceivingFolder().empty());
}

TEST_F(OvPtpipStorage, OnlyAFileThatBelongsToTheSameObjectIsResumed) {
    // A camera cuts /DCIM/100EVIL/A.JPG after its first chunk, then offers
    // A_JPG of the same size and date: its bytes must be its own.
    Camera camera(m_root, "cam");
    camera.PluginMode("accept");
    // A.JPG and A_JPG both become A_JPG in the file name, and size and date are equal too, so the
    // readable part of the name cannot tell them apart.
    camera.Scenario("object 5 2097152 /DCIM/100EVIL/A.JPG 20140102T030405\nfault cut-at 1048576\n");
    ASSERT_EQ(0, Run(camera));
    ASSERT_EQ(1u, TemporaryFiles().size());
    camera.ClearRecords();
    camera.Scenario("object 6 2097152 /DCIM/100EVIL/A_JPG 20140102T030405\n");
    ASSERT_EQ(0, Run(camera));
    EXPECT_EQ(ObjectBytes(6, 2097152), camera.Received("A_JPG"));
    // Two chunks make up the 2097152 bytes. A single request would mean that the first chunk had
    // been taken from A.JPG's file.
    EXPECT_EQ(2u, Matching(camera.Requests(), "op 0x101b").size());  // received from its start

    // A file under an object's name that no record vouches for (or whose
    // record names another object) is received afresh.
    for (const bool withRecord : {false, true}) {
        // The cut file of A.JPG has survived the session that received A_JPG, so it is the one
        // file left here.
        fs::path partial = TemporaryFiles().at(0);  // A.JPG's first chunk
        fs::path record = fs::path(partial).replace_extension(".rec");
        // First round: the bytes stay but lose their record. Second round: the record stays and is
        // made to name another object.
        if (!withRecord) fs::remove(record);
        camera.ClearRecords();
        camera.Scenario("object 5 2097152 /DCIM/100EVIL/A.JPG 20140102T030405\n");
        if (withRecord) {
            std::string text = fileText(record);
            // Only the name changes, and its length stays the same, so the record is still well
            // formed and just its path no longer fits.
            text.replace(text.find("A.JPG"), 5, "B.JPG");
            std::ofstream(record) << text;
        }
        ASSERT_EQ(0, Run(camera));
        EXPECT_EQ(ObjectBytes(5, 2097152), camera.Received("A.JPG")) << withRecord;
        EXPECT_EQ(2u, Matching(camera.Requests(), "op 0x101b").size()) << withRecord;
        EXPECT_TRUE(LeftInReceivingFolder().empty()) << withRecord;
        // The next round starts from a cut A.JPG again.
        camera.ClearRecords();
        camera.Scenario("object 5 2097152 /DCIM/100EVIL/A.JPG 20140102T030405\nfault cut-at 1048576\n");
        ASSERT_EQ(0, Run(camera));
    }
}

TEST_F(OvPtpipStorage, PartialFilesStayWithinTheirLimits) {
    // What a camera that cuts every object leaves: the oldest partial files
    // go at start, past 7 days, past 500 files or past 4 GiB in all; received
    // objects (here another camera's) never do.
    using namespace std::chrono;
    fs::create_directories(ReceivingFolder());
    fs::permissions(ReceivingFolder(), fs::perms::owner_all);
    const auto now = fs::file_time_type::clock::now();
    // Makes a .tmp file of the given size and age. The time is set last because resizing would set
    // it to now again. Without a matching .rec file the program sees it as a partial file.
    auto partial = [&](const std::string& stem, uint64_t size, seconds age) {
        fs::path file = ReceivingFolder() / (stem + ".tmp");
        std::ofstream(file).close();
        fs::resize_file(file, size);  // sparse: no disk is used
        fs::last_write_time(file, now - age);
        return file;
    };
    // Writes a record in the program's own text format. The stream is a temporary that closes at
    // the end of its statement, so the time set afterwards is not overwritten by a late flush.
    auto record = [&](const std::string& stem, const std::string& state, const std::string& device,
                      seconds age) {
        fs::path file = ReceivingFolder() / (stem + ".rec");
        std::ofstream(file) << "OvPtpipStorage object record 1\nstate=" << state << "\ndevice=" << device
                            << "\npath=/X.JPG\ncaptured=D\nmodified=\nsize=3\n";
        fs::last_write_time(file, now - age);
        return file;
    };
    const seconds day = hours(24);
    Camera camera(m_root, "cam");
    camera.PluginMode("accept");
    camera.Scenario("");

    // The total size: the newest 3 GiB stays, what is older goes.
    fs::path newest = partial("big-new", uint64_t(3) << 30, seconds(10));
    // Counted from the newest, this one brings the sum to 6 GiB, over the limit of 4 GiB. The
    // small file is older still and goes too, although its 10 bytes would fit beside the first 3
    // GiB: everything beyond the point where the limit is passed is dropped.
    fs::path older = partial("big-old", uint64_t(3) << 30, seconds(20));
    fs::path small = partial("small", 10, seconds(30));
    ASSERT_EQ(0, Run(camera));
    EXPECT_TRUE(fs::exists(newest));
    EXPECT_FALSE(fs::exists(older));
    EXPECT_FALSE(fs::exists(small));
    // Taken away so that it does not count as one more file in the part on age and count.
    fs::remove(newest);

    // Age and count.
    fs::path received = partial("received", 3, 30 * day);
    // The run below is for CAM1, so CAM9's received object is not delivered and can only disappear
    // through the clean-up. At 30 days it is far past the limit that removes the stale one at 8
    // days.
    fs::path receivedRecord = record("received", "received", "CAM9", 30 * day);
    fs::path stale = partial("stale", 1, 8 * day);
    fs::path staleRecord = record("stale", "receiving", "CAM9", 8 * day);
    // A record without a data file, as left by an object already stored. The age limit applies to
    // it too: 8 days go, one day stays.
    fs::path oldStored = record("old-stored", "stored", "CAM9", 8 * day);
    fs::path youngStored = record("young-stored", "stored", "CAM9", day);
    std::vector<fs::path> many;
    // The ages fall from 600 to 100 seconds, so many[0] is the oldest and the only one past the
    // limit of 500.
    for (int i = 0; i < 501; ++i)
        many.push_back(partial("p" + std::to_string(1000 + i), 0, seconds(600 - i)));
    // Another instance receiving into an old file holds its lock.
    fs::path busy = partial("busy", 1, 8 * day);
    // The lock belongs to this open file and lasts until it is closed, so the descriptor is kept
    // until the check is done. O_CLOEXEC keeps it out of the program that is started next.
    int busyFd = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(0, ::flock(busyFd, LOCK_EX));
    ASSERT_EQ(0, Run(camera));
    EXPECT_TRUE(fs::exists(busy));
    ::close(busyFd);
    EXPECT_TRUE(fs::exists(received) && fs::exists(receivedRecord));
    EXPECT_FALSE(fs::exists(stale) || fs::exists(staleRecord));
    EXPECT_FALSE(fs::exists(oldStored));
    EXPECT_TRUE(fs::exists(youngStored));
    EXPECT_FALSE(fs::exists(many[0]));  // the oldest of 501
    // All 500 others survive, which also shows that the received object and the locked file take
    // no place in the count.
    for (size_t i = 1; i < many.size(); ++i) EXPECT_TRUE(fs::exists(many[i])) << i;
}

TEST_F(OvPtpipStorage, KeepsAnObjectThePlugInCouldNotStore) {
    // Any store result but 0 is a failure: the transfer plug-in reports 3 for
    // an object it could not store, the runtime library's codes are 4096 and up.
    const char* const modes[] = {"store-fail 3", "store-fail 1", "store-fail 4096"};
    // The loop variable is a reference into the array, so its address gives the index. The whole
    // string goes into plugin.conf, where the plug-in reads the mode and the number as two words.
    for (const char* const& mode : modes) {
        Camera camera(m_root, "cam-" + std::to_string(&mode - modes));
        camera.PluginMode(mode);
        camera.Scenario("object 5 100 /DCIM/A.JPG 20140102T030405\n");
        ASSERT_EQ(0, Run(camera)) << mode;
        auto files = LeftInReceivingFolder();
        // One file in all: the object itself has moved, and neither its temporary file nor its
        // record is left beside it.
        ASSERT_EQ(1u, files.size()) << mode;
        EXPECT_EQ("NotStored", files[0].parent_path().filename()) << mode;
        EXPECT_EQ("A.JPG", files[0].filename()) << mode << ": the camera's own name";
        EXPECT_EQ(ObjectBytes(5, 100), fileText(files[0])) << mode;
        // The next mode again expects exactly one file in the same receiving folder.
        fs::remove(files[0]);
    }
}

TEST_F(OvPtpipStorage, ARecordedObjectGoesToThePlugInAtTheNextStartEvenWithoutACamera) {
    // The camera has been told (the request after the job carried 0x2001)
    // while the plug-in still held the object: then the process dies.
    Camera camera(m_root, "cam");
    camera.PluginMode("hold");
    camera.Scenario("object 5 3000000 /DCIM/A.JPG 20140102T030405\n");
    pid_t server = Start(camera, "CAM1");
    // Both waits are needed before the kill. The confirmed record shows that the camera will not
    // offer the object again, and the "held" line that the plug-in has it but has not stored it.
    ASSERT_TRUE(WaitUntil([&] { return Confirmed() == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return Matching(camera.PluginLog(), "held ").size() == 1; }));
    ::kill(server, SIGKILL);
    WaitForExit(server);
    // SIGKILL leaves no time for cleaning up, so file and record are as the next start will find
    // them.
    ASSERT_EQ(1u, TemporaryFiles().size());
    ASSERT_EQ(1u, Records().size());

    // Started again for that camera, which is not there.
    camera.ClearRecords();
    camera.PluginMode("accept");
    // The scenario file is the device path, so removing it makes the camera unreachable.
    fs::remove(camera.Path());
    ASSERT_EQ(1, Run(camera));  // the camera was not reached
    EXPECT_NE(std::string::npos, Log().find("PtpiTransportCreateDev returned PTPS_DEV_NOT_EXIST"));
    EXPECT_EQ(ObjectBytes(5, 3000000), camera.Received("A.JPG"));
    auto plugin = camera.PluginLog();
    // Guards the range below, which takes the first two lines of the log.
    ASSERT_LE(2u, plugin.size());
    EXPECT_EQ((std::vector<std::string>{"create CAM1", "query /DCIM/A.JPG 20140102T030405 3000000"}),
              std::vector<std::string>(plugin.begin(), plugin.begin() + 2));
    EXPECT_EQ(1u, Matching(plugin, "commit").size());
    EXPECT_TRUE(LeftInReceivingFolder().empty());

    // Records of other cameras are theirs to deliver.
    Camera other(m_root, "other");
    // The same interruption for CAM2 leaves one confirmed record. The run for CAM1 that follows
    // must neither query the plug-in about it nor remove it.
    other.PluginMode("hold");
    other.Scenario("object 6 10 /DCIM/B.JPG 20140102T030405\n");
    server = Start(other, "CAM2");
    ASSERT_TRUE(WaitUntil([&] { return Confirmed() == 1; }));
    ::kill(server, SIGKILL);
    WaitForExit(server);
    camera.ClearRecords();
    ASSERT_EQ(1, Run(camera));  // still not there
    EXPECT_TRUE(Matching(camera.PluginLog(), "query ").empty());
    EXPECT_EQ(1u, Records().size());
}

TEST_F(OvPtpipStorage, AnObjectStoredBeforeTheCameraWasToldIsNeverStoredTwice) {
    // The request that would tell the camera fails: the camera offers the
    // object again in its next session, though the plug-in has stored it.
    Camera camera(m_root, "cam");
    camera.PluginMode("accept");
    const std::string object = "object 5 100 /DCIM/A.JPG 20140102T030405\n";
    camera.Scenario(object + "fault fail send 2\n");
    ASSERT_EQ(0, Run(camera));
    EXPECT_EQ(1u, Matching(camera.PluginLog(), "stored /DCIM/A.JPG 0").size());
    // The record outlives its file: it is all that tells the next session that the object is
    // already stored.
    ASSERT_EQ(1u, Records().size());
    EXPECT_TRUE(TemporaryFiles().empty());

    camera.ClearRecords();
    camera.Scenario(object);
    ASSERT_EQ(0, Run(camera));
    // Neither a query nor a read takes place, yet the second job request reports 0x2001: the
    // object is answered from its record alone.
    EXPECT_TRUE(Matching(camera.PluginLog(), "query ").empty());
    EXPECT_TRUE(Matching(camera.Requests(), "op 0x101b").empty());
    EXPECT_EQ((std::vector<std::string>{"0x2001", "0x2001", "0x2001"}), JobRequests(camera.Requests()));
    EXPECT_TRUE(LeftInReceivingFolder().empty());

    // A camera that does not offer it again had the answer after all: the
    // end of its transfer session clears the record.
    camera.ClearRecords();
    // The record was cleared above, so the same object counts as new here and leaves a stored
    // record once more.
    camera.Scenario(object + "fault fail send 2\n");
    ASSERT_EQ(0, Run(camera));
    ASSERT_EQ(1u, Records().size());
    // An empty scenario still is a camera that can be reached. It offers nothing, so its transfer
    // session ends at once.
    camera.Scenario("");
    ASSERT_EQ(0, Run(camera));
    EXPECT_TRUE(LeftInReceivingFolder().empty());
}

TEST_F(OvPtpipStorage, TerminationEndsTheSessionInOrder) {
    // SIGTERM while the camera is silent and the plug-in still stores: the
    // transaction is cancelled, the store finishes, the program exits.
    Camera camera(m_root, "cam");
    camera.PluginMode("hold");
    const std::string objects =
        "object 5 100 /DCIM/A.JPG 20140102T030405\nobject 6 100 /DCIM/B.JPG 20140102T030405\n";
    // The second job request is recorded but gets no answer. The program is then stuck in a
    // transaction while the plug-in holds A, so the signal has to end both waits.
    camera.Scenario(objects + "fault stall-job 2\n");
    pid_t server = Start(camera, "CAM1");
    ASSERT_TRUE(WaitUntil([&] { return JobRequests(camera.Requests()).size() == 2; }));
    ASSERT_TRUE(WaitUntil([&] { return !Matching(camera.PluginLog(), "held ").empty(); }));
    ::kill(server, SIGTERM);
    // Waiting for this line makes sure that the signal is handled before the store is let go.
    ASSERT_TRUE(WaitUntil([&] { return Log().find("Signal 15 : ending the session") != std::string::npos; }));
    EXPECT_EQ(0, ::kill(server, 0));  // still storing
    // Creates the empty file that the plug-in's hold loop looks for.
    std::ofstream(camera.Plugin().Path() / "release");
    EXPECT_EQ(0, WaitForExit(server));
    auto plugin = camera.PluginLog();
    EXPECT_EQ(1u, Matching(plugin, "stored /DCIM/A.JPG 0").size());
    EXPECT_EQ("release", plugin.back());
    // The transport is given back as the last thing the camera sees.
    EXPECT_EQ("release", camera.Requests().back());
    // Only temporary files are checked here, because A's record must remain for the next session.
    EXPECT_TRUE(TemporaryFiles().empty());

    // The camera was cut off before its answer: it offers A again, which is not stored twice.
    camera.ClearRecords();
    camera.PluginMode("accept");
    camera.Scenario(objects);
    ASSERT_EQ(0, Run(camera));
    // B is the only object asked about. A is offered again too, but its record answers for it.
    EXPECT_EQ((std::vector<std::string>{"query /DCIM/B.JPG 20140102T030405 100"}),
              Matching(camera.PluginLog(), "query "));
    EXPECT_EQ(ObjectBytes(6, 100), camera.Received("B.JPG"));
    EXPECT_TRUE(LeftInReceivingFolder().empty());
}

TEST_F(OvPtpipStorage, TerminationWaitsForTheStoresOnlySoLong) {
    Camera camera(m_root, "cam");
    camera.PluginMode("hold");
    camera.Scenario("object 5 100 /DCIM/A.JPG 20140102T030405\nfault stall-job 2\n");
    // Nothing creates the release file in this test, so the store can never finish and only the
    // one-second limit lets the program end.
    pid_t server = Start(camera, "CAM1", {"-stop_seconds", "1"});
    ASSERT_TRUE(WaitUntil([&] { return !Matching(camera.PluginLog(), "held ").empty(); }));
    ::kill(server, SIGTERM);
    // Running out of time still counts as an orderly end, with exit status 0.
    EXPECT_EQ(0, WaitForExit(server));
    EXPECT_NE(std::string::npos, Log().find("The session did not end within 1 s"));
    ASSERT_EQ(1u, TemporaryFiles().size());

    // The next start stores it; the camera's next session clears the rest.
    camera.ClearRecords();
    camera.PluginMode("accept");
    // The camera offers nothing this time, so A.JPG can only come from the file and record the
    // first run left.
    camera.Scenario("");
    ASSERT_EQ(0, Run(camera));
    EXPECT_EQ(ObjectBytes(5, 100), camera.Received("A.JPG"));
    EXPECT_TRUE(LeftInReceivingFolder().empty());
}

TEST_F(OvPtpipStorage, DataShorterThanAnnouncedIsAFailureNeverWritten) {
    Camera camera(m_root, "cam");
    camera.PluginMode("accept");
    camera.Scenario("object 5 100 /DCIM/A.JPG 20140102T030405\nfault short-read\n");
    ASSERT_EQ(0, Run(camera));
    // Unlike a chunk of the wrong size, which is reported as 0x2002 before the session goes on,
    // short data ends the session with no second job request.
    EXPECT_EQ((std::vector<std::string>{"0x2001"}), JobRequests(camera.Requests()));  // the session ended
    auto files = TemporaryFiles();
    ASSERT_EQ(1u, files.size());
    // The file was already created when the read failed, but none of the short data went into it.
    EXPECT_EQ(0u, fs::file_size(files[0]));
}

// The figures follow from the dataset's layout: a string is one count byte and two bytes for each
// unit. "/DCIM/A.JPG" with its terminating zero has 12 units and so needs 1 + 24 = 25 bytes, but
// from byte 5 of 8 only 3 are left.
TEST_F(OvPtpipStorage, MalformedDatasetsEndTheSessionWithALineSayingWhy) {
    struct Case {
        const char* fault;
        const char* why;
    };
    const Case cases[] = {
        {"job-short",
         "GetTransferJob - LmTransferJob dataset refused: field objPath at byte 5 of 8: "
         "a string of 12 units needs 25 bytes, 3 left"},
        {"job-unterminated", "GetTransferJob - LmTransferJob dataset refused: field objPath at byte 5 of "},
        {"job-huge-count", "GetTransferJob - LmTransferJob dataset refused: field objPath at byte 5 of "},
        {"deviceinfo-short",
         "GetDeviceInfo - DeviceInfo dataset refused: field EventsSupported at byte 31 of 31: "
         "its count needs 4 bytes, 0 left"},
        {"deviceinfo-huge", "ExecuteCommand - camera announced 4294901760 bytes, at most 1048576 expected"},
    };
    for (const Case& c : cases) {
        Camera camera(m_root, c.fault);
        camera.PluginMode("accept");
        camera.Scenario(std::string("object 5 100 /DCIM/A.JPG 20140102T030405\nfault ") + c.fault + "\n");
        // The fault's name doubles as the device ID, so no case meets what another one left.
        ASSERT_EQ(0, Run(camera, c.fault)) << c.fault;
        auto requests = camera.Requests();
        EXPECT_TRUE(Matching(requests, "op 0x101b").empty()) << c.fault;
        EXPECT_EQ("release", requests.back()) << c.fault;
        EXPECT_EQ("release", camera.PluginLog().back()) << c.fault;
        EXPECT_NE(std::string::npos, Log().find(c.why)) << c.fault;
    }
    // Two of the rows above give only the start of their line. The log is shared by all cases, so
    // the reasons that end those lines are looked for here, after the loop.
    EXPECT_NE(std::string::npos, Log().find("without its terminating zero unit"));
    // A count byte of 255 asks for 1 + 2 * 255 = 511 bytes.
    EXPECT_NE(std::string::npos, Log().find("a string of 255 units needs 511 bytes"));
}

TEST_F(OvPtpipStorage, LogsTheDeviceInfoAndEveryFailedTransportStep) {
    struct Case {
        const char* phase;
        const char* line;
    };
    // The phase is the word put after "fault fail" in the scenario, and each one must show up in
    // the log under the call it stands for.
    const Case cases[] = {
        {"send", "PtpiDevSendCmd returned error: "},
        {"ack", "PtpiDevWaitAck returned error: "},
        {"read", "PtpiDevReadData returned error: "},
        {"rsp", "PtpiDevGetRsp returned error: "},
    };
    for (const Case& c : cases) {
        // Every case starts with an empty log. Otherwise the count of error lines and the
        // DeviceInfo dump would include those of the cases before it.
        fs::remove(LogPath());
        std::ofstream create(LogPath());
        Camera camera(m_root, c.phase);
        camera.PluginMode("accept");
        camera.Scenario(std::string("object 5 100 /DCIM/A.JPG 20140102T030405\nfault fail ") + c.phase +
                        "\n");
        ASSERT_EQ(0, Run(camera)) << c.phase;
        auto lines = Lines(LogPath());
        size_t failed = 0;
        for (const std::string& line : lines)
            if (line.find(c.line) != std::string::npos) ++failed;
        // Exactly one: the failed step is neither tried again nor reported twice.
        EXPECT_EQ(1u, failed) << c.phase;
        EXPECT_TRUE(Matching(camera.Requests(), "op 0x101b").empty()) << c.phase;  // the session ended there

        // The DeviceInfo dump, in order, as the fake camera describes itself.
        std::vector<std::string> dump;
        bool inside = false;
        for (const std::string& line : lines) {
            // The 6 skipped characters are the "\tInfo\t" between the line's head and its message.
            std::string message = line.substr(line.find("\tInfo\t") + 6);
            message.pop_back();  // the carriage return
            if (message == "  -PTP Device Info---") inside = true;
            if (inside) dump.push_back(message);
            // Stops at the closing line, which is already in the list, so the dump holds both of
            // its border lines and nothing from later in the log.
            if (inside && message == "  -------------------") break;
        }
        EXPECT_EQ(
            (std::vector<std::string>{
                "  -PTP Device Info---", " |   StandardVersion = 0x0064",
                " |   VendorExtensionID = 0x00000006", " |   VendorExtensionVersion = 0x0064",
                " |   ExtensionDesc = fake", " |   FunctionalMode = 0x0000",
                " |   OperationSupported (Cnt=3) : ", " |        opGetDeviceInfo",
                " |        opGetPartialObject", " |        UNKNOWN(0x9010)", " |   EventSupported (Cnt=0) : ",
                " |   DevicePropertiesSuported (Cnt=0) : ", " |   CaptureFormats (Cnt=0) : ",
                " |   ImageFormats (Cnt=0) : ", " |   Manufacturer = Orvel", " |   Model = Fake Camera",
                " |   DeviceVersion = 1.0", " |   SerialNumber = 0001", "  -------------------"}),
            dump)
            << c.phase;
    }
}

TEST_F(OvPtpipStorage, EachJobStartsEmptySoNoDateCarriesOver) {
    // The camera sends no capture date for the second object: the plug-in must
    // not get the first one's.
    Camera camera(m_root, "cam");
    camera.PluginMode("accept");
    // The "-" in the date's place makes the camera send none. The plug-in logs path, date and size
    // with a space between them, so an empty date shows as two spaces in the expected line.
    camera.Scenario("object 5 10 /DCIM/A.JPG 20140102T030405\nobject 6 10 /DCIM/B.JPG -\n");
    ASSERT_EQ(0, Run(camera));
    auto queries = Matching(camera.PluginLog(), "query ");
    EXPECT_EQ((std::vector<std::string>{"query /DCIM/A.JPG 20140102T030405 10", "query /DCIM/B.JPG  10"}),
              queries);
    EXPECT_EQ(ObjectBytes(6, 10), camera.Received("B.JPG"));
}

TEST_F(OvPtpipStorage, ControlCharactersFromTheCameraAreEscapedInTheLog) {
    Camera camera(m_root, "cam");
    camera.PluginMode("refuse");
    // The camera turns each %XX into that character, so the path arrives with a line feed, a
    // carriage return, two other control characters and an escape sequence.
    camera.Scenario("object 5 10 /DCIM/a%0Ab%0D%01%09%1B[31m.JPG 20140102T030405\n");
    ASSERT_EQ(0, Run(camera));
    std::string log = Log();
    // Line feed and carriage return each become '|', and the other control characters \x with two
    // hex digits. A file name therefore cannot begin a log line of its own.
    EXPECT_NE(std::string::npos, log.find(" |   objPath = /DCIM/a|b|\\x01\\x09\\x1b[31m.JPG\r\n"));
    // The tab is not looked for here, since the log uses it between its own fields.
    for (char control : {'\x01', '\x1B'}) EXPECT_EQ(std::string::npos, log.find(control));
    EXPECT_EQ(Lines(LogPath()).size(), size_t(std::count(log.begin(), log.end(), '\n')));
}

TEST_F(OvPtpipStorage, ANewerInstanceForTheSameCameraTakesOver) {
    Camera first(m_root, "first");
    first.PluginMode("accept");
    first.Scenario("fault stall-jobs\n");
    pid_t older = Start(first, "CAM1");
    // The first job request shows that the older instance is in its session. Starting the newer
    // one sooner would not test a takeover from a running session.
    ASSERT_TRUE(waitFor([&] { return !JobRequests(first.Requests()).empty(); }, std::chrono::minutes(1)));

    Camera second(m_root, "second");
    second.PluginMode("accept");
    second.Scenario("object 5 100 /DCIM/A.JPG 20140102T030405\n");
    pid_t newer = Start(second, "CAM1");
    // The newer instance is waited for first: it has to stop the older one and then serve its own
    // camera to the end.
    EXPECT_EQ(0, WaitForExit(newer));
    EXPECT_EQ(0, WaitForExit(older));
    // The older instance was stopped while its camera was silent, yet it released both the camera
    // and the plug-in.
    EXPECT_EQ("release", first.Requests().back());
    EXPECT_EQ("release", first.PluginLog().back());
    EXPECT_EQ(ObjectBytes(5, 100), second.Received("A.JPG"));
    std::string log = Log();
    EXPECT_NE(std::string::npos, log.find("GUID matches!"));
    EXPECT_NE(std::string::npos, log.find("Responde code is : 1"));
}

TEST_F(OvPtpipStorage, InstancesForTwoCamerasRunSideBySide) {
    Camera first(m_root, "first");
    first.PluginMode("accept");
    first.Scenario("fault stall-jobs\n");
    pid_t older = Start(first, "CAM1");
    ASSERT_TRUE(waitFor([&] { return !JobRequests(first.Requests()).empty(); }, std::chrono::minutes(1)));

    Camera other(m_root, "other");
    other.PluginMode("accept");
    other.Scenario("object 5 100 /DCIM/A.JPG 20140102T030405\n");
    // Runs to its end while the first instance is still in its session, so the two do not wait for
    // each other.
    EXPECT_EQ(0, Run(other, "CAM2"));
    EXPECT_EQ(ObjectBytes(5, 100), other.Received("A.JPG"));
    EXPECT_EQ(0, ::kill(older, 0));  // still serving its camera
    EXPECT_NE(std::string::npos, Log().find("GUID doesn't match!"));

    // An instance for the first camera that opens no session of its own only stops the older one.
    Camera stopper(m_root, "stopper");
    stopper.Scenario("");
    // It is started under CAM1, the older instance's device ID, and that is what makes the older
    // one stop.
    EXPECT_EQ(0, WaitForExit(Start(stopper, "CAM1", {"-dbg_noconn"})));
    EXPECT_EQ(0, WaitForExit(older));
    // The request log was never created, so this instance did not get as far as the transport.
    EXPECT_FALSE(fs::exists(stopper.Path().string() + ".requests"));
}

TEST_F(OvPtpipStorage, HelpTellsHowItIsStartedAndTouchesNothing) {
    std::string output;
    // The root is passed along so that anything the program did create would land where the checks
    // below look.
    EXPECT_EQ(0, orvel::test::runProgram({STORAGE_PROGRAM, "--help", "-root", m_root.string()}, &output));
    for (const char* part : {"Usage: OvPtpipStorage -plugin BUNDLE", "peDevicePath", "-stop_seconds N"})
        EXPECT_NE(std::string::npos, output.find(part)) << part << " in:\n" << output;
    EXPECT_EQ("", Log()) << "nothing is logged";
    EXPECT_FALSE(fs::exists(m_root / "run")) << "no lock or socket is made";

    // A command line it cannot read says so, and where to look.
    std::vector<std::string> run = {"env", "-i", "peDevicePath=ptpip://127.0.0.1:1/{X}", "peDeviceID=X",
                                    "peFriendlyName=X"};
    // "env -i" starts the program with an empty environment, so the sanitizer settings of this
    // test run have to be handed on by name.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) run.push_back(std::string(name) + "=" + value);
    run.insert(run.end(), {STORAGE_PROGRAM, "-root", m_root.string(), "--bogus"});
    std::string error;
    // The message goes to the error output, so that is captured together with the normal one.
    EXPECT_EQ(1, orvel::test::runProgram(run, &error, orvel::test::ErrorOutput::WithOutput));
    EXPECT_NE(std::string::npos, error.find("the command line could not be read (see OvPtpipStorage --help)"))
        << error;
}

TEST_F(OvPtpipStorage, WithoutItsInputsTheProgramOpensNoSession) {
    // A bundle that exists and loads but does not export StSvrPlCreatePlugin.
    const std::string noEntry = std::string(STORAGE_TEST_BUNDLES) + "/FakeCamera.framework";
    struct Case {
        const char* name;
        std::string plugin;
        const char* mode;
        bool scenario;
        const char* logLine;
    };
    // The rows follow the order of the start: find the bundle, find its entry, create the plug-in,
    // open the camera. The 5 in the third line is what the plug-in returns in create-error mode.
    const Case cases[] = {
        {"no plug-in bundle", "/nonexistent/X.bundle", "accept", true,
         "Plugin : '/nonexistent/X.bundle' not found."},
        {"bundle without the entry", noEntry, "accept", true,
         "LoadPlugin - StSvrPlCreatePlugin returned error."},
        {"plug-in creation fails", RecordingPlugin(), "create-error", true,
         "LoadPlugin : StSvrPlCreatePlugin failed (5)"},
        {"no camera at the device path", RecordingPlugin(), "accept", false,
         "PtpiTransportCreateDev returned PTPS_DEV_NOT_EXIST"},
    };
    for (const Case& c : cases) {
        Camera camera(m_root, c.name);
        camera.PluginMode(c.mode);
        if (c.scenario) camera.Scenario("object 5 100 /DCIM/A.JPG 20140102T030405\n");
        // A run that could not open its session must not be taken for a success.
        EXPECT_EQ(1, WaitForExit(Start(camera, "X", {}, c.plugin))) << c.name;
        EXPECT_NE(std::string::npos, Log().find(c.logLine)) << c.name;
        // In the row without a scenario the camera is what is missing; in the others the plug-in
        // fails, and that must happen before the camera is touched.
        if (c.scenario) {
            EXPECT_TRUE(camera.Requests().empty()) << c.name;  // the camera was never opened
        }
    }

    // Without the camera's environment nothing is attempted at all.
    EXPECT_EQ(1, WaitForExit(StartProgram("", {})));
    EXPECT_NE(std::string::npos, Log().find("Missing device information."));

    // Nor without its single-instance check: a file where its quit-request socket's folder belongs.
    const uid_t user = ::geteuid();
    // The folder depends on the effective user: root's is run/orvel, any other user's is
    // run/user/<uid>/orvel, both below the test's root.
    const fs::path sockets =
        user == 0 ? m_root / "run/orvel" : m_root / "run/user" / std::to_string(user) / "orvel";
    // The runs above may have made this folder, and a regular file can take its place only once it
    // is gone. Its parent has to exist, or the stream below would create nothing.
    fs::remove_all(sockets);
    fs::create_directories(sockets.parent_path());
    std::ofstream(sockets) << "not a folder";
    Camera camera(m_root, "no instance check");
    camera.Scenario("object 5 100 /DCIM/A.JPG 20140102T030405\n");
    EXPECT_EQ(1, WaitForExit(Start(camera, "X")));
    EXPECT_NE(std::string::npos, Log().find("quit-request socket failed"));
    EXPECT_TRUE(camera.Requests().empty());
    fs::remove(sockets);
}

}  // namespace
