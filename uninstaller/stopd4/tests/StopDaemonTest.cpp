/*
 * Checks the label rules by a table, then runs the command against a fake systemctl, a shell
 * script in a temporary folder. The script appends one line per call to a file, and the tests read
 * that file to see which commands ran, in what order and with what surroundings. A refused command
 * line must leave no such file.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "FileText.h"
#include "StopDaemon.h"
#include "TempFolder.h"

namespace stopd4 {
namespace {

using orvel::test::TempFolder;

TEST(StopDaemon, TakesOnlyValidUnitNames) {
    struct Case {
        std::string label;
        bool valid;
    };
    // The two long labels sit on either side of the limit: 255 bytes pass, 256 do not. The last
    // one fails because the bytes of "ü" lie outside the ASCII ranges.
    const Case cases[] = {
        {"nimbrel.service", true},
        {"nimbrel", true},
        {"getty@tty1.service", true},
        {"a-b_c:d\\x2d.socket", true},
        {"", false},
        {"-H", false},
        {"--now", false},
        {"../etc/passwd", false},
        {"/lib/systemd/x.service", false},
        {"a b.service", false},
        {"a;reboot", false},
        {"a@b@c", false},
        {"@x", false},
        {".hidden", false},
        {std::string(256, 'a'), false},
        {std::string(255, 'a'), true},
        {"ünit.service", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidUnitName(c.label), c.valid) << c.label;
}

class StopDaemonRun : public ::testing::Test {
protected:
    // Each call logs its arguments, its working folder and one environment variable, separated by
    // bars. The exit status comes from the "status" file, or is 0 while there is none.
    void SetUp() override {
        const auto path = folder.file(
            "systemctl", "#!/bin/sh\necho \"$*|$(pwd)|$SWEEPTOR_LEAK\" >> " + (folder / "calls").string() +
                             "\nexit $(cat " + (folder / "status").string() + " 2>/dev/null || echo 0)\n");
        chmod(path.c_str(), 0755);
        systemctl = path.string();
    }
    std::string calls() const {
        return std::filesystem::exists(folder / "calls") ? orvel::test::fileText(folder / "calls") : "";
    }
    // Puts the program name in front, so a test lists STARTER, LABEL and PLIST and three strings
    // make the four that Run asks for.
    int run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "stopd4");
        std::FILE* errors = std::fopen("/dev/null", "w");
        const int status = stopd4::Run(arguments, systemctl, errors);
        std::fclose(errors);
        return status;
    }
    TempFolder folder{"stopd4"};
    std::string systemctl;
};

TEST_F(StopDaemonRun, StopsTheUnitAndDisablesItOnlyWhenItsFileIsGiven) {
    // An inherited environment would show as "caller" after the last bar; the expected lines end
    // with nothing there.
    setenv("SWEEPTOR_LEAK", "caller", 1);
    EXPECT_EQ(run({"", "nimbrel.service", "/lib/systemd/system/nimbrel.service"}), kExitDone);
    EXPECT_EQ(run({"Nimbrel", "other.service", ""}), kExitDone);
    unsetenv("SWEEPTOR_LEAK");
    EXPECT_EQ(calls(),
              "stop -- nimbrel.service|/|\ndisable -- nimbrel.service|/|\nstop -- other.service|/|\n");
}

TEST_F(StopDaemonRun, RefusesBadCommandLinesWithoutRunningAnything) {
    EXPECT_EQ(run({"", "--global", ""}), kExitBadArguments);
    EXPECT_EQ(run({"", "x.service", "relative.service"}), kExitBadArguments);
    EXPECT_EQ(run({"", "", "/lib/systemd/system/x.service"}), kExitBadArguments);
    EXPECT_EQ(run({"x.service"}), kExitBadArguments);
    EXPECT_EQ(run({"", "x.service", "", "extra"}), kExitBadArguments);
    EXPECT_EQ(run({"", "", ""}), kExitDone);
    EXPECT_EQ(calls(), "");
}

TEST_F(StopDaemonRun, ReportsAFailedSystemctl) {
    folder.file("status", "5");
    EXPECT_EQ(run({"", "x.service", ""}), kExitFailed);
    // With no program at this path the spawn itself fails, which must end in the same status as
    // the exit status 5 above.
    systemctl = (folder / "absent").string();
    EXPECT_EQ(run({"", "x.service", ""}), kExitFailed);
}

}  // namespace
}  // namespace stopd4
