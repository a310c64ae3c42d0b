// DNS-SD discovery end to end: the simulator announces itself through an
// Avahi daemon of its own, in a private network namespace (needs the right to
// make one; skipped elsewhere).
#include "SimProcess.h"
#include "TestPlaces.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "RunProgram.h"

namespace {

TEST(DnsSdDiscovery, AnAnnouncedCameraComesWithItsDescriptionAndGoes) {
    if (!haveSimulator()) GTEST_SKIP() << "ptpip-camera-sim is not built";
    if (!orvel::test::mayUnshare({"-n", "-m"}))
        GTEST_SKIP() << "no permission for a private network namespace";
    std::string out;
    const int status =
        orvel::test::runProgram({"timeout", "60", "unshare", "-n", "-m", "--propagation", "private",
                                 orvel::test::testSourceFolder() + "/browse-in-namespace.sh", simulatorPath(),
                                 BROWSE_PROGRAM, "--name", "Cam One", "--vendor", "4B0", "--product", "427",
                                 "--guid", "{00112233-4455-6677-8899-AABBCCDDEEFF}"},
                                &out, orvel::test::ErrorOutput::WithOutput);
    EXPECT_EQ(status, 0) << out;
    const std::string camera =
        R"(\|ptpip://127\.0\.0\.1:[0-9]+/\{00112233-4455-6677-8899-AABBCCDDEEFF\}\|Cam One\|)"
        R"(\{00112233-4455-6677-8899-AABBCCDDEEFF\}\|04B0\|0427\|00010000\|PTP)";
    EXPECT_TRUE(std::regex_search(out, std::regex("(^|\n)came" + camera + "\n"))) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("(^|\n)went" + camera + "\n"))) << out;
}

}  // namespace
