// The staged suite below a test root: the camera simulator speaking PTP, the daemon, the module
// started as the daemon starts it for a console user, and icabrowse downloading through it.
// gphoto2, talking to the same simulator directly, is the judge.
#include <gtest/gtest.h>

#include "JpegWithThumbnail.h"
#include "KavrelSuite.h"
#include "Nimbrel/NimbrelClient.h"
#include "Nimbrel/NimbrelConfig.h"

namespace {

namespace fs = std::filesystem;
using kavrel::test::FilesIn;
using kavrel::test::fileText;
using kavrel::test::KavrelSuite;
using kavrel::test::Outcome;
using kavrel::test::RunProgram;

class KavrelEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"pictures/sub", "module-files", "gphoto-files", "thumbnails"})
            fs::create_directories(top / folder);
        writeJpegWithThumbnail(top / "pictures/IMG_0001.JPG", fakeThumbnail());
        writeJpegWithThumbnail(top / "pictures/A picture with a long name.JPG", fakeThumbnail());
        std::ofstream(top / "pictures/sub/A picture with a long name2.JPG", std::ios::binary)
            << std::string(1500000, 'x') + "tail";
        std::ofstream(top / "pictures/sub/notes.txt") << "plain text";
    }

    KavrelSuite suite{unsigned(::getpid())};
    const fs::path& top = suite.top;
};

TEST_F(KavrelEndToEnd, ListsAndDownloadsThroughTheModuleAsGphoto2DoesDirectly) {
    ASSERT_TRUE(suite.StartCameraAndDaemon());
    ASSERT_TRUE(suite.StartModule()) << fileText(top / "home/run.out");

    Outcome listed = suite.Browse({"--list-files"}, top / "home");
    ASSERT_EQ(listed.status, 0) << listed.output;
    std::map<std::string, std::string> pictures = FilesIn(top / "pictures");
    for (const auto& [name, bytes] : pictures)
        EXPECT_NE(listed.output.find("\t" + name + "\t" + std::to_string(bytes.size()) + "\n"),
                  std::string::npos)
            << name << "\n"
            << listed.output;

    Outcome files = suite.Browse({"--get-all-files"}, top / "module-files");
    ASSERT_EQ(files.status, 0) << files.output;
    EXPECT_EQ(FilesIn(top / "module-files"), pictures);
    Outcome again = suite.Browse({"--get-file", "1"}, top / "module-files");
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_NE(again.output.find("-1."), std::string::npos)
        << "an existing file is never replaced: " << again.output;

    Outcome thumbnails = suite.Browse({"--get-all-thumbnails", "--get-device-picture"}, top / "thumbnails");
    ASSERT_EQ(thumbnails.status, 0) << thumbnails.output;
    for (const std::string name : {"IMG_0001", "A picture with a long name"}) {
        fs::copy_file(top / "pictures" / (name + ".JPG"), top / "home" / (name + ".JPG"));
        // exiv2 answers a non-zero status for some files whose thumbnail it did write: the file judges.
        Outcome extracted = RunProgram({"exiv2", "-f", "-et", name + ".JPG"}, top / "home", top / "home");
        ASSERT_TRUE(fs::exists(top / "home" / (name + "-thumb.jpg"))) << extracted.output;
        EXPECT_EQ(fileText(top / "thumbnails" / ("thumb_" + name + ".JPG")),
                  fileText(top / "home" / (name + "-thumb.jpg")))
            << name;
    }
    std::string png = fileText(top / "thumbnails/device.png");
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png[25], 6) << "RGBA";
    Outcome pnm =
        RunProgram({"pngtopnm", (top / "thumbnails/device.png").string()}, top / "home", top / "home");
    EXPECT_EQ(pnm.status, 0);
    EXPECT_EQ(pnm.output.substr(0, 9), "P6\n48 48\n");

    // Disabling the camera makes the daemon drop it from the module, which then quits.
    ASSERT_TRUE(LoadDriverConfig((top / "lib/orvel").c_str()));
    std::wstring guid(suite.cameraGuid.begin(), suite.cameraGuid.end());
    EXPECT_EQ(NimbrelDisableDevice(guid.c_str()), 0);
    EXPECT_TRUE(waitFor([&] { return orvel::findProcesses(suite.ModuleExecutable()).empty(); }))
        << "the module did not quit";

    // The judge: gphoto2 on the same camera names the same files and gets the same bytes.
    Outcome judged;
    ASSERT_TRUE(waitFor([&] {
        judged = RunProgram(suite.Gphoto2("--list-files"), top / "home", top / "home");
        return judged.status == 0;
    }));
    for (const auto& [name, bytes] : pictures)
        EXPECT_NE(judged.output.find(name), std::string::npos) << name << "\n" << judged.output;
    Outcome downloaded = RunProgram(suite.Gphoto2("--get-all-files"), top / "gphoto-files", top / "home");
    ASSERT_EQ(downloaded.status, 0) << downloaded.output;
    EXPECT_EQ(FilesIn(top / "gphoto-files"), pictures);
}

TEST_F(KavrelEndToEnd, AFailedDownloadLeavesNothingUnderItsNameAndTheOthersAreFetched) {
    // A name of 255 bytes (125 two-byte characters and more): taken twice it still gets its number.
    std::string accented;
    for (int i = 0; i < 125; ++i) accented += "\xc3\xa9";
    accented += "x";
    std::ofstream(top / "pictures" / (accented + ".JPG"), std::ios::binary) << "long name";
    const std::map<std::string, std::string> pictures = FilesIn(top / "pictures");
    // Reads in listing order: the two small pictures, the long-named one, then the 1.5 MB file in two
    // pieces; its second piece is refused.
    ASSERT_TRUE(suite.StartCameraAndDaemon({"--fault", "respond=0x101B:0x2007:5"}));
    ASSERT_TRUE(suite.StartModule()) << fileText(top / "home/run.out");

    Outcome failed = suite.Browse({"--get-all-files"}, top / "module-files");
    EXPECT_EQ(failed.status, 1) << failed.output;
    EXPECT_NE(failed.output.find("A picture with a long name2.JPG: "), std::string::npos) << failed.output;
    std::map<std::string, std::string> fetched = FilesIn(top / "module-files");
    EXPECT_EQ(fetched.size(), pictures.size() - 1) << "nothing under the failed file's name, nothing hidden";
    EXPECT_FALSE(fetched.count("A picture with a long name2.JPG"));
    EXPECT_EQ(fetched["notes.txt"], "plain text") << "the files after the failed one are fetched";

    Outcome again = suite.Browse({"--get-all-files"}, top / "module-files");
    ASSERT_EQ(again.status, 0) << again.output;
    fetched = FilesIn(top / "module-files");
    for (const auto& [name, bytes] : pictures) EXPECT_EQ(fetched[name], bytes) << name;
    EXPECT_EQ(fetched.size(), 2 * pictures.size() - 1)
        << "the retried file under its own name, the others numbered";
    const std::string numbered = accented.substr(0, 248) + "-1.JPG";
    EXPECT_EQ(fetched[numbered], "long name");
}

TEST_F(KavrelEndToEnd, TwoCamerasGetTwoLocations) {
    ASSERT_TRUE(suite.StartCameraAndDaemon({}, 2));
    ASSERT_TRUE(suite.StartModule(2)) << fileText(top / "home/run.out");
    std::vector<std::string> cameras = suite.DetectedCameras();
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_NE(cameras[0], cameras[1]) << "each camera has a location of its own";

    // The daemon's quitICA (SIGTERM) closes both sessions and ends the module within its 3 s.
    suite.QuitModule();
    EXPECT_TRUE(orvel::findProcesses(suite.ModuleExecutable()).empty());
    EXPECT_NE(fileText(top / "camera.log").find("op=0x1003"), std::string::npos) << "the session was closed";
}

TEST_F(KavrelEndToEnd, AMalformedDeviceInfoFailsTheOpenAndTheModuleServesOn) {
    struct Case {
        const char* fault;
        bool opens;  // a text without its zero unit is read within its count
    };
    for (const Case& c : {Case{"deviceinfo-short", false}, Case{"deviceinfo-unterminated", true},
                          Case{"deviceinfo-huge-count", false}}) {
        SCOPED_TRACE(c.fault);
        KavrelSuite faulty{unsigned(::getpid()) + 0x100000u};
        ASSERT_TRUE(faulty.StartCameraAndDaemon({"--fault", c.fault}));
        if (c.opens) {
            EXPECT_TRUE(faulty.StartModule()) << fileText(faulty.top / "camera.log");
            continue;
        }
        ASSERT_TRUE(waitFor([&] {
            faulty.StartIca();
            return fileText(faulty.top / "camera.log").find("op=0x1001") != std::string::npos;
        }));
        Outcome listed = faulty.Browse({"--auto-detect"}, faulty.top / "home");
        EXPECT_EQ(listed.status, 0) << "the module serves on: " << listed.output;
        EXPECT_TRUE(faulty.DetectedCameras().empty());
        EXPECT_EQ(fileText(faulty.top / "camera.log").find("op=0x1002"), std::string::npos)
            << "no session opened";
        EXPECT_FALSE(orvel::findProcesses(faulty.ModuleExecutable()).empty());
    }
}

}  // namespace
