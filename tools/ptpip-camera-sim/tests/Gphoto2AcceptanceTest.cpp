// Debian's gphoto2, an independent PTP/IP initiator, lists and downloads
// every picture of the simulator byte for byte, captures through its events
// and reads and sets its device properties.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <system_error>

#include "FileText.h"
#include "JpegWithThumbnail.h"
#include "PatternFile.h"
#include "SimProcess.h"
#include "orvel/processes.h"
#include "orvel/unique_fd.h"

using orvel::test::fileText;

namespace fs = std::filesystem;

namespace {

// The status is as waitpid gives it. The initial -1 does not count as a normal exit, so a program
// that never started fails the WIFEXITED checks.
struct Outcome {
    int status = -1;
    std::string output;
};

// Runs gphoto2 in `cwd` with its own HOME (it keeps its GUID in ~/.gphoto).
Outcome gphoto2(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& home) {
    // Kept in the home folder, not in `cwd`: the downloads are written there, and a test compares
    // that folder's whole content.
    const fs::path outputFile = home / "gphoto2.out";
    Outcome run;
    const auto program = orvel::programOnPath("gphoto2");
    const orvel::UniqueFd out(::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    // Without the program or the output file the result keeps status -1 and empty output.
    if (!program || !out) return run;
    orvel::SpawnRequest request;
    request.program = *program;
    request.arguments = args;
    // Dates shown as seconds mean the same everywhere.
    request.environment = orvel::ownEnvironmentWith({"HOME=" + home.string(), "LANG=C", "TZ=UTC"});
    request.workingFolder = cwd;
    // Both streams share one descriptor and so one file offset; messages and errors land in the
    // order they were written.
    request.standardOutput = request.standardError = out.get();
    request.endsWithStarter = true;
    pid_t pid = -1;
    try {
        pid = orvel::spawnProcess(request);
    } catch (const std::system_error& error) {
        run.output = error.what();
        return run;
    }
    // With WNOHANG waitpid returns 0 while the child runs, so this polls for up to 120 seconds.
    // After that the child is killed and the second, blocking waitpid reaps it; its status then
    // tells of a signal, not of an exit.
    if (!waitFor([&] { return ::waitpid(pid, &run.status, WNOHANG) == pid; }, std::chrono::seconds(120))) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &run.status, 0);
    }
    // Read only once the child has ended, when its output is complete.
    run.output = fileText(outputFile);
    return run;
}

// Serves a temporary picture folder from a simulator process and runs gphoto2 against it. The
// folders are declared before the process, so the process goes first at the end of a test. Tests
// that need other pictures change the folder before calling serve().
struct SimGphoto2 : testing::Test {
    orvel::test::TempFolder pictures, home, downloads;
    std::vector<fs::path> files;
    std::optional<SimProcess> sim;
    std::vector<std::string> camera;

    void SetUp() override {
        // The sizes cover a file of over 2 MiB that is no round number of blocks, a small one and
        // an empty one. The subfolder leads to a second DCF folder.
        files = {patternFile(pictures, "IMG_0001.JPG", 2 * 1024 * 1024 + 12345),
                 patternFile(pictures, "IMG_0002.JPG", 4000), patternFile(pictures, "EMPTY.TXT", 0),
                 patternFile(pictures, "raw/DSC_0003.NEF", 70000)};
    }

    void serve(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--objects", pictures.path().string()};
        args.insert(args.end(), extra.begin(), extra.end());
        // A further call replaces the process of the earlier one, and `camera` is rebuilt below
        // for the new port.
        sim.emplace(args);
        ASSERT_NE(sim->port(), 0);
        // libgphoto2 puts the event channel on 15740 unless a second port follows.
        const std::string port = std::to_string(sim->port());
        camera = {"--port", "ptpip:127.0.0.1:" + port + ":" + port, "--camera", "PTP/IP Camera"};
    }

    // The action goes last so that it can also be the value of the option before it: "3" after
    // "--delete-file", or "datetime" after "--get-config".
    Outcome gphoto2(const char* action, std::vector<std::string> more = {}) {
        std::vector<std::string> args = camera;
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(action);
        // The qualified name is needed, as this member hides the free function.
        return ::gphoto2(args, downloads.path(), home.path());
    }
};

}  // namespace

TEST_F(SimGphoto2, ListsEveryFileInItsDcfFolder) {
    serve();
    const Outcome run = gphoto2("--list-files");
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
    // Files at the top of the picture folder appear in 100ORVEL and those under raw in 101ORVEL.
    EXPECT_NE(run.output.find("/DCIM/100ORVEL'"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("/DCIM/101ORVEL'"), std::string::npos) << run.output;
    for (const fs::path& f : files)
        EXPECT_NE(run.output.find(f.filename().string()), std::string::npos) << f << "\n" << run.output;
}

TEST_F(SimGphoto2, DownloadsEveryFileByteForByte) {
    serve();
    const Outcome run = gphoto2("--get-all-files");
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
    // Comparing the sets of names also catches a file that nobody asked for, which the comparison
    // of contents alone would miss.
    std::set<std::string> got;
    for (const auto& entry : fs::directory_iterator(downloads.path())) got.insert(entry.path().filename());
    std::set<std::string> expected;
    for (const fs::path& f : files) {
        expected.insert(f.filename());
        EXPECT_EQ(fileText(downloads.path() / f.filename()), fileText(f)) << f;
    }
    EXPECT_EQ(got, expected);
}

TEST_F(SimGphoto2, DownloadsTheThumbnailsThatThePicturesCarry) {
    // The pattern files are no JPEGs and carry no thumbnail. The folder goes with them and is made
    // again when the first picture is written.
    fs::remove_all(pictures.path());
    const std::vector<uint8_t> thumbnail = fakeThumbnail();
    writeJpegWithThumbnail(pictures.path() / "A.JPG", thumbnail);
    writeJpegWithThumbnail(pictures.path() / "sub" / "B.JPG", thumbnail);
    serve();
    const Outcome run = gphoto2("--get-all-thumbnails");
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
    const std::string expected(thumbnail.begin(), thumbnail.end());
    EXPECT_EQ(fileText(downloads.path() / "thumb_A.jpg"), expected);
    EXPECT_EQ(fileText(downloads.path() / "thumb_B.jpg"), expected);
}

TEST_F(SimGphoto2, DeletesAFileOnlyFromAWritableCard) {
    // The read-only round comes first and leaves the file in place; it is written anew in either
    // round, so both start from the same folder.
    for (const bool writable : {false, true}) {
        SCOPED_TRACE(writable);
        const fs::path target = pictures.path() / "IMG_0002.JPG";
        patternFile(pictures, "IMG_0002.JPG", 4000);
        serve(writable ? std::vector<std::string>{"--writable"} : std::vector<std::string>{});
        // The folder holds EMPTY.TXT, IMG_0001.JPG and IMG_0002.JPG, numbered from 1 in that order.
        const Outcome run = gphoto2("3", {"--folder", "/store_00010001/DCIM/100ORVEL", "--delete-file"});
        // gphoto2 refuses a read-only card itself (it never sends DeleteObject) and still exits 0.
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.output;
        EXPECT_EQ(fs::exists(target), !writable) << run.output;
        // The neighbour must survive, which shows that the number picked the right file.
        EXPECT_TRUE(fs::exists(pictures.path() / "IMG_0001.JPG"));
        const Outcome listing = gphoto2("--list-files");
        // The name must be missing from the listing exactly when the card was writable.
        EXPECT_EQ(listing.output.find("IMG_0002.JPG") == std::string::npos, writable) << listing.output;
        // Ends this round's simulator before the next round touches the folder.
        sim.reset();
    }
}

TEST_F(SimGphoto2, CapturesThroughTheEventsAndReadsAndSetsTheProperties) {
    // The sample lies outside the served folder, so it is not itself listed as a picture.
    const fs::path sample = patternFile(home, "sample.jpg", 5000);
    serve({"--capture-sample", sample.string(), "--property", "0x5005=4", "--property", "0x5001=0",
           "--property", "0x5003=640x480", "--property", "0x5011=20140302T090507"});
    const Outcome capture = gphoto2("--capture-image");
    ASSERT_TRUE(WIFEXITED(capture.status) && WEXITSTATUS(capture.status) == 0) << capture.output;
    EXPECT_NE(capture.output.find("/store_00010001/DCIM/100ORVEL/CAPT0001.jpg"), std::string::npos)
        << capture.output;
    // A capture also puts a real file into the served folder, equal to the sample.
    EXPECT_EQ(fileText(pictures.path() / "CAPT0001.jpg"), fileText(sample));

    const Outcome summary = gphoto2("--summary");
    // In these lines type 0x2 is an 8-bit number, 0x4 a 16-bit number and 0xffff a string. Battery
    // level 0 must be shown as a value, not as missing.
    for (const char* line : {"Battery Level(0x5001):(read only) (type=0x2) 0% (0)",
                             "Image Size(0x5003):(read only) (type=0xffff) '640x480'",
                             "White Balance(0x5005):(readwrite) (type=0x4) Daylight (4)",
                             "Date & Time(0x5011):(readwrite) (type=0xffff) '20140302T090507'"})
        EXPECT_NE(summary.output.find(line), std::string::npos) << line << "\n" << summary.output;

    // 2014-03-02 09:05:07 as seconds (gphoto2 runs in UTC here); then a time set through it.
    EXPECT_NE(gphoto2("datetime", {"--get-config"}).output.find("Current: 1393751107"), std::string::npos);
    // Each call is a new gphoto2 process with its own connection, so the time read back below was
    // kept by the simulator between them.
    const Outcome set = gphoto2("datetime=1700000000", {"--set-config"});
    EXPECT_TRUE(WIFEXITED(set.status) && WEXITSTATUS(set.status) == 0) << set.output;
    const Outcome read = gphoto2("datetime", {"--get-config"});
    EXPECT_NE(read.output.find("Current: 1700000000"), std::string::npos) << read.output;
}
