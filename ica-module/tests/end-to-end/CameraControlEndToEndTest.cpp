// Camera control end to end: icabrowse drives the simulator through the daemon-started module
// (properties, clock, capture, delete, refresh, pass-through) and sees the camera's events live.
// gphoto2, on the same simulator once the module let it go, is the judge.
#include <gtest/gtest.h>

#include <ctime>

#include "KavrelSuite.h"
#include "orvel/unique_fd.h"

namespace {

namespace fs = std::filesystem;
using kavrel::test::fileText;
using kavrel::test::KavrelSuite;
using kavrel::test::Outcome;
using kavrel::test::RunProgram;

// A program left running with its output in a file, ended by its test at the latest.
class Background {
public:
    // A failed spawn does not throw: pid_ stays -1, Ended() then gives nothing and the destructor
    // has nothing to end. The output file is emptied first, so Says() cannot find text of an
    // earlier run. This process closes its descriptor when the constructor returns, while the
    // child goes on writing through its own.
    Background(std::vector<std::string> argv, const fs::path& cwd, const fs::path& output) : output_(output) {
        const orvel::UniqueFd out(::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        orvel::SpawnRequest request;
        request.program = argv.front();
        request.arguments.assign(argv.begin() + 1, argv.end());
        request.environment = orvel::ownEnvironment();
        request.workingFolder = cwd;
        // Both streams go through one descriptor, so errors land in the same file in the order
        // written and show up in what Says() and Ended() read.
        request.standardOutput = request.standardError = out.get();
        request.endsWithStarter = true;
        try {
            pid_ = orvel::spawnProcess(request);
        } catch (const std::system_error&) {
            pid_ = -1;
        }
    }
    // Only a child not yet reaped is killed here. Waiting for it afterwards leaves no zombie
    // behind, also when a failed ASSERT leaves the test early.
    ~Background() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool Says(const std::string& text) const { return fileText(output_).find(text) != std::string::npos; }
    // Its output once it ended by itself; nothing when it did not within the wait.
    std::optional<std::string> Ended() {
        int status = 0;
        // WNOHANG makes each poll return at once, with 0 while the child still runs, so waitFor
        // keeps control of the time limit. After a timeout pid_ is kept, and the destructor ends
        // the child.
        if (pid_ <= 0 || !waitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }))
            return std::nullopt;
        // The child is reaped and its number may be given to another process, so the destructor
        // must not signal it.
        pid_ = -1;
        return fileText(output_);
    }

private:
    fs::path output_;
    pid_t pid_ = -1;
};

// The form is that of a PTP date, 15 characters such as 20140302T090507. With a fixed width and
// the largest unit first, two such texts compare as strings in the order of their times.
std::string LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &local);
    return text;
}

// The number --list-files gives the file `name`, or 0.
size_t Numbered(const std::string& listing, const std::string& name) {
    // The tabs on both sides make the name match as a whole field, so DROP.JPG is not found inside
    // XDROP.JPG. In a line starting "#4" and a tab, stoul reads the 4 after the '#' and stops at
    // the tab.
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 1 && line[0] == '#' && line.find("\t" + name + "\t") != std::string::npos)
            return std::stoul(line.substr(1));
    return 0;
}

class CameraControl : public ::testing::Test {
protected:
    void SetUp() override {
        // Each stream is a temporary, closed at the end of its statement, so the files are
        // complete before a test starts the camera. The sample ends in text of its own, so a
        // download cut short cannot equal it.
        std::ofstream(top / "pictures/IMG_0001.JPG", std::ios::binary) << std::string(5000, 'a');
        std::ofstream(top / "sample.jpg", std::ios::binary) << std::string(7000, 's') + "sample";
    }
    // The program runs in top/home, so relative names given to --data-in and --data-out are files
    // there. Tests that download call suite.Browse with another folder instead.
    Outcome Browse(std::vector<std::string> args) { return suite.Browse(std::move(args), top / "home"); }
    // The file listing, which must succeed.
    std::string Listing() {
        // A failure is recorded but does not stop the test, since ASSERT cannot be used in a
        // function that returns a value.
        Outcome listed = Browse({"--list-files"});
        EXPECT_EQ(listed.status, 0) << listed.output;
        return listed.output;
    }
    // icabrowse waiting for events in the background, once it is waiting (each with an output of its own).
    std::unique_ptr<Background> WaitForEvents(const std::string& what) {
        const fs::path output = top / "home" / ("events-" + std::to_string(++waits) + ".out");
        auto waiting = std::make_unique<Background>(
            std::vector<std::string>{(KavrelSuite::kStage / "bin/icabrowse").string(), "--root",
                                     (top / "root").string(), "--wait-event", what},
            top / "home", output);
        // The caller changes the camera's folder right after this returns. Without the wait the
        // change could come before icabrowse listens, and its event would be missed.
        EXPECT_TRUE(waitFor([&] { return waiting->Says("Waiting for events"); }));
        return waiting;
    }

    KavrelSuite suite{unsigned(::getpid()) + 0x200000u};
    // Refers into suite, so suite has to be declared first: members are initialised in the order
    // of their declaration.
    const fs::path& top = suite.top;
    int waits = 0;
};

TEST_F(CameraControl, PropertiesClockCaptureDeleteAndLiveEvents) {
    ASSERT_TRUE(suite.StartCameraAndDaemon({"--writable", "--capture-sample", (top / "sample.jpg").string(),
                                            "--property", "0x5005=4", "--property", "0x500C=0x8001",
                                            "--property", "0x500E=0x0101", "--property", "0x5001=0",
                                            "--property", "0x5011=20140302T090507"}));
    ASSERT_TRUE(suite.StartModule()) << fileText(top / "home/run.out");

    Outcome summary = Browse({"--summary"});
    ASSERT_EQ(summary.status, 0) << summary.output;
    // The lines mirror the values given at the start: 0x5005=4 reads as Daylight, and
    // 0x500C=0x8001, with its top bit set, as Vendor-defined. Leading spaces and the newline keep
    // a longer value from matching.
    for (const char* line : {"  White Balance: Daylight\n", "  Flash Mode: Vendor-defined\n",
                             "  Exposure Program Mode: Reserved\n", "  Battery Level: Low\n",
                             "Capabilities: 'del1' 'ccni' 'sclk' 'rclk'\n"})
        EXPECT_NE(summary.output.find(line), std::string::npos) << line << summary.output;

    // Read before it is set, the clock still shows the value from the start, so a time of today
    // further down can only come from --set-clock.
    Outcome clock = Browse({"--get-clock"});
    EXPECT_NE(clock.output.find("Camera clock: 20140302T090507\n"), std::string::npos) << clock.output;
    // The set time cannot be known exactly, so it is bracketed by the host's time before and after
    // the call.
    const std::string before = LocalNow();
    ASSERT_EQ(Browse({"--set-clock"}).status, 0);
    const std::string after = LocalNow();
    clock = Browse({"--get-clock"});
    const size_t at = clock.output.find("Camera clock: ");
    ASSERT_NE(at, std::string::npos) << clock.output;
    // 14 is the length of "Camera clock: " and 15 that of the date after it.
    const std::string set = clock.output.substr(at + 14, 15);
    EXPECT_TRUE(before <= set && set <= after) << set << " not within " << before << ".." << after;

    // The capture shows up as an event (its folder was listed) and downloads as the sample.
    Listing();
    // The wait runs in the same call as the capture, so it is listening when the events come. It
    // ends after two, the new object and the completed capture, both checked below.
    Outcome captured = Browse({"--capture-image", "--wait-event", "2"});
    ASSERT_EQ(captured.status, 0) << captured.output;
    EXPECT_NE(captured.output.find("Event ObjectAdded object "), std::string::npos) << captured.output;
    // A PTP event container, low bytes first: length 16, type 4 for an event, code 0x4002 for
    // ObjectAdded. The transaction and the object handle that follow are left out of the
    // comparison.
    EXPECT_NE(captured.output.find(" CAPT0001.jpg container 10 00 00 00 04 00 02 40"), std::string::npos)
        << captured.output;
    EXPECT_NE(captured.output.find("Event CaptureComplete"), std::string::npos) << captured.output;
    std::string listed = Listing();
    // The number is looked up in a listing made after the capture, since numbers belong to a
    // listing and not to a file.
    const size_t capture = Numbered(listed, "CAPT0001.jpg");
    ASSERT_NE(capture, 0u) << listed;
    fs::create_directories(top / "downloads");
    ASSERT_EQ(suite.Browse({"--get-file", std::to_string(capture)}, top / "downloads").status, 0);
    EXPECT_EQ(fileText(top / "downloads/CAPT0001.jpg"), fileText(top / "sample.jpg"));

    // A file dropped into the camera's folder, and one taken away, appear and vanish live.
    {
        auto waiting = WaitForEvents("1");
        // Written beside the camera's folder and then renamed into it, so the simulator meets the
        // file whole and never half written.
        std::ofstream(top / "home/DROP.JPG", std::ios::binary) << "dropped";
        fs::rename(top / "home/DROP.JPG", top / "pictures/DROP.JPG");
        std::optional<std::string> seen = waiting->Ended();
        ASSERT_TRUE(seen) << "no event for the dropped file";
        EXPECT_NE(seen->find("Event ObjectAdded object "), std::string::npos) << *seen;
        EXPECT_NE(seen->find(" DROP.JPG"), std::string::npos) << *seen;
    }
    EXPECT_NE(Numbered(Listing(), "DROP.JPG"), 0u) << "in the tree without a refresh";
    {
        // This wait ends only after two events; of these only ObjectRemoved is looked for.
        auto waiting = WaitForEvents("2");
        fs::remove(top / "pictures/IMG_0001.JPG");
        std::optional<std::string> seen = waiting->Ended();
        ASSERT_TRUE(seen) << "no events for the removed file";
        EXPECT_NE(seen->find("Event ObjectRemoved"), std::string::npos) << *seen;
    }
    EXPECT_EQ(Numbered(Listing(), "IMG_0001.JPG"), 0u) << "gone without a refresh";

    // Delete through the module.
    const size_t dropped = Numbered(Listing(), "DROP.JPG");
    ASSERT_NE(dropped, 0u);
    Outcome deleted = Browse({"--delete-file", std::to_string(dropped)});
    ASSERT_EQ(deleted.status, 0) << deleted.output;
    // Both sides are checked: the file is gone from the camera's folder, and the module's listing
    // no longer names it.
    EXPECT_FALSE(fs::exists(top / "pictures/DROP.JPG"));
    EXPECT_EQ(Numbered(Listing(), "DROP.JPG"), 0u);

    // Pass-through: DeviceInfo in both forms; the clock set by a dictionary's data-out.
    ASSERT_EQ(Browse({"--pass-through", "0x1001", "--data-in", "info-pass.bin"}).status, 0);
    Outcome v2 = Browse({"--pass-through", "0x1001", "--data-in", "info-pas2.bin", "--v2"});
    ASSERT_EQ(v2.status, 0) << v2.output;
    EXPECT_NE(v2.output.find("Response 0x2001"), std::string::npos) << v2.output;
    const std::string info = fileText(top / "home/info-pass.bin");
    // Two empty files would also compare equal, so the size is checked first; it also makes
    // info[0] valid.
    ASSERT_GT(info.size(), 2u);
    EXPECT_EQ(info, fileText(top / "home/info-pas2.bin"));
    // DeviceInfo starts with the version times 100 as a 16-bit number, low byte first, so its
    // first byte is 100.
    EXPECT_EQ(info[0], 100) << "standard version 1.00";
    // The date as a PTP string, built by hand: the count 16 covers 15 characters and the zero
    // unit, each two bytes, 33 bytes in all.
    std::string newClock = {16};
    for (char c : std::string("20301231T235958")) newClock += std::string{c, '\0'};
    newClock += std::string(2, '\0');
    std::ofstream(top / "home/clock.bin", std::ios::binary) << newClock;
    Outcome setByPass = Browse({"--pass-through", "0x1016", "0x5011", "--data-out", "clock.bin", "--v2"});
    EXPECT_NE(setByPass.output.find("Response 0x2001"), std::string::npos) << setByPass.output;
    EXPECT_NE(Browse({"--get-clock"}).output.find("Camera clock: 20301231T235958"), std::string::npos);
    Outcome refused = Browse({"--pass-through", "0x1001", "1", "2", "3", "4", "5"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("(error -50)"), std::string::npos) << refused.output;

    // The judge: gphoto2 on the same camera, once the module let it go.
    suite.QuitModule();
    // Declared outside the lambda so that the answer of the last try can be examined below.
    // gphoto2 is tried again until it succeeds, as the camera may not be free at once.
    Outcome judged;
    ASSERT_TRUE(waitFor([&] {
        judged = RunProgram(suite.Gphoto2("--summary"), top / "home", top / "home");
        return judged.status == 0;
    }));
    // The date is the one sent by pass-through, now read without the module, so it did reach the
    // camera.
    for (const char* line : {"White Balance(0x5005):(readwrite) (type=0x4) Daylight (4)",
                             "Battery Level(0x5001):(read only) (type=0x2) 0% (0)",
                             "Date & Time(0x5011):(readwrite) (type=0xffff) '20301231T235958'"})
        EXPECT_NE(judged.output.find(line), std::string::npos) << line << "\n" << judged.output;
    Outcome files = RunProgram(suite.Gphoto2("--list-files"), top / "home", top / "home");
    EXPECT_NE(files.output.find("CAPT0001.jpg"), std::string::npos) << files.output;
    EXPECT_EQ(files.output.find("DROP.JPG"), std::string::npos) << files.output;
}

TEST_F(CameraControl, ListingsStayExactAfterADeleteAndARemovalOnTheCamera) {
    // Each file holds its own letter 30 times, so equal sizes cannot hide one file delivered under
    // another's name.
    for (const char* name : {"A.JPG", "B.JPG", "C.JPG"})
        std::ofstream(top / "pictures" / name, std::ios::binary) << std::string(30, name[0]);
    ASSERT_TRUE(suite.StartCameraAndDaemon({"--writable"}));
    ASSERT_TRUE(suite.StartModule()) << fileText(top / "home/run.out");
    // Lists and fetches everything into a new folder: the names listed, which must be what was fetched.
    int round = 0;
    // A new folder each round keeps earlier downloads out of the comparison. The names are
    // collected by rising number, so the returned text also fixes their order; numbers above 9 are
    // not looked at.
    auto listAndGetAll = [&] {
        const fs::path into = top / ("got-" + std::to_string(++round));
        fs::create_directories(into);
        Outcome both = suite.Browse({"--list-files", "--get-all-files"}, into);
        EXPECT_EQ(both.status, 0) << both.output;
        std::string names;
        for (size_t number = 1; number < 10; ++number)
            for (const auto& [name, bytes] : kavrel::test::FilesIn(top / "pictures"))
                if (Numbered(both.output, name) == number) names += name + " ";
        // Names and bytes are both compared, so a number that leads to the wrong file fails here.
        EXPECT_EQ(kavrel::test::FilesIn(into), kavrel::test::FilesIn(top / "pictures")) << both.output;
        return names;
    };
    // An ASSERT, because the delete below relies on this order: number 4 must be IMG_0001.JPG.
    ASSERT_EQ(listAndGetAll(), "A.JPG B.JPG C.JPG IMG_0001.JPG ");

    // The folder's last file, deleted through the module.
    ASSERT_EQ(Browse({"--delete-file", "4"}).status, 0);
    EXPECT_FALSE(fs::exists(top / "pictures/IMG_0001.JPG"));
    EXPECT_EQ(listAndGetAll(), "A.JPG B.JPG C.JPG ");

    // A middle file, removed on the camera.
    {
        // Waiting for the events ensures the listing that follows is made after the removal was
        // reported.
        auto waiting = WaitForEvents("2");
        fs::remove(top / "pictures/B.JPG");
        ASSERT_TRUE(waiting->Ended()) << "no events for the removed file";
    }
    EXPECT_EQ(listAndGetAll(), "A.JPG C.JPG ");
    ASSERT_EQ(Browse({"--refresh"}).status, 0);
    // Same result as before the refresh: the events alone had already brought the listing in step.
    EXPECT_EQ(listAndGetAll(), "A.JPG C.JPG ");
}

TEST_F(CameraControl, AFullCardAnUnannouncedChangeAndACameraWithoutAClock) {
    // Started without --writable and without a date property, which is why deleting and both clock
    // calls are refused below.
    ASSERT_TRUE(suite.StartCameraAndDaemon({"--capture-sample", (top / "sample.jpg").string(), "--capacity",
                                            "1", "--fault", "event-unannounced"}));
    ASSERT_TRUE(suite.StartModule()) << fileText(top / "home/run.out");
    Outcome summary = Browse({"--summary"});
    // The newline right after 'ccni' makes this fail if another capability follows it.
    EXPECT_NE(summary.output.find("Capabilities: 'ccni'\n"), std::string::npos) << summary.output;

    Outcome full = Browse({"--capture-image"});
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.output.find("card is full"), std::string::npos) << full.output;
    EXPECT_NE(full.output.find("(error -108)"), std::string::npos) << full.output;
    for (const char* clock : {"--get-clock", "--set-clock"}) {
        Outcome none = Browse({clock});
        EXPECT_EQ(none.status, 1) << clock;
        EXPECT_NE(none.output.find("(error -50)"), std::string::npos) << none.output;
    }
    // The message alone could mislead, so the file itself is checked too.
    Outcome noDelete = Browse({"--delete-file", "1"});
    EXPECT_NE(noDelete.output.find("(error -50)"), std::string::npos) << noDelete.output;
    EXPECT_TRUE(fs::exists(top / "pictures/IMG_0001.JPG"));

    // The simulator leaves this change unannounced: only a refresh brings the tree in step.
    Listing();
    std::ofstream(top / "home/LATE.JPG", std::ios::binary) << "late";
    fs::rename(top / "home/LATE.JPG", top / "pictures/LATE.JPG");
    // With "2s" the wait is limited by time and not by a number of events, so it ends although
    // none comes.
    Outcome quiet = Browse({"--wait-event", "2s"});
    EXPECT_EQ(quiet.output.find("Event "), std::string::npos) << quiet.output;
    // The folder was listed before the file arrived, and a new listing still shows that earlier
    // state.
    EXPECT_EQ(Numbered(Listing(), "LATE.JPG"), 0u);
    // Both options go in one call, the refresh first, so the listing already shows its result.
    Outcome refreshed = Browse({"--refresh", "--list-files"});
    ASSERT_EQ(refreshed.status, 0) << refreshed.output;
    EXPECT_NE(Numbered(refreshed.output, "LATE.JPG"), 0u) << refreshed.output;
}

}  // namespace
