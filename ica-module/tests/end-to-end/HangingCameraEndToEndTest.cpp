// The module against a camera that answers probes but never finishes a read: the transport's
// transaction bound (short here, through ptpsock.conf beside the suite's camera list) fails the
// read, so icabrowse hears of it long before its own patience ends, the module serves on, and
// the camera is free again for another initiator.
#include <gtest/gtest.h>

#include "KavrelSuite.h"
#include "WaitFor.h"

#include <chrono>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using kavrel::test::fileText;
using kavrel::test::KavrelSuite;
using kavrel::test::Outcome;
using kavrel::test::RunProgram;

TEST(KavrelHangingCamera, AReadTheCameraNeverFinishesFailsWithinTheBoundAndTheModuleServesOn) {
    KavrelSuite suite{unsigned(::getpid()) + 0x200000u};
    const fs::path& top = suite.top;
    std::ofstream(top / "pictures/A.JPG", std::ios::binary) << std::string(5000, 'a');
    constexpr int kBoundSeconds = 2;
    std::ofstream(top / "etc/orvel/ptpsock.conf") << "transaction-seconds = " << kBoundSeconds << "\n";
    ASSERT_TRUE(suite.StartCameraAndDaemon({"--fault", "hang-on=0x101B"}));
    ASSERT_TRUE(suite.StartModule()) << fileText(top / "home/run.out");

    fs::create_directories(top / "module-files");
    const auto started = std::chrono::steady_clock::now();
    Outcome files = suite.Browse({"--get-all-files"}, top / "module-files");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(kBoundSeconds + 30))
        << "far below icabrowse's own wait for an answer";
    EXPECT_NE(files.status, 0) << files.output;
    EXPECT_NE(fileText(top / "camera.log").find("fault=hang"), std::string::npos);

    Outcome detected = suite.Browse({"--auto-detect"}, top / "home");
    EXPECT_EQ(detected.status, 0) << "the module is not stuck: " << detected.output;
    // The transport ended the session, so the camera admits the next initiator.
    Outcome judged;
    EXPECT_TRUE(waitFor([&] {
        judged = RunProgram(suite.Gphoto2("--list-files"), top / "home", top / "home");
        return judged.status == 0;
    })) << judged.output;
    EXPECT_NE(judged.output.find("A.JPG"), std::string::npos) << judged.output;
}

}  // namespace
