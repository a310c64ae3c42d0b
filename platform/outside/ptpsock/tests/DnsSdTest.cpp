// DNS-SD discovery end to end: the simulator announces itself through an
// Avahi daemon of its own, in a private network namespace (needs the right to
// make one; skipped elsewhere).
#include "SimProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

namespace {

std::string capture(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

TEST(DnsSdDiscovery, AnAnnouncedCameraComesWithItsDescriptionAndGoes) {
    if (!haveSimulator()) GTEST_SKIP() << "ptpip-camera-sim is not built";
    if (capture("unshare -n -m --propagation private true 2>&1 && echo ok") != "ok\n")
        GTEST_SKIP() << "no permission for a private network namespace";
    const std::string out = capture("timeout 60 unshare -n -m --propagation private " ORVEL_TEST_SOURCE_DIR
                                    "/browse-in-namespace.sh " + simulatorPath() + " " BROWSE_PROGRAM
                                    " --name 'Cam One' --vendor 4B0 --product 427"
                                    " --guid '{00112233-4455-6677-8899-AABBCCDDEEFF}' 2>&1");
    const std::string camera =
        R"(\|ptpip://127\.0\.0\.1:[0-9]+/\{00112233-4455-6677-8899-AABBCCDDEEFF\}\|Cam One\|)"
        R"(\{00112233-4455-6677-8899-AABBCCDDEEFF\}\|04B0\|0427\|00010000\|PTP)";
    EXPECT_TRUE(std::regex_search(out, std::regex("(^|\n)came" + camera + "\n"))) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("(^|\n)went" + camera + "\n"))) << out;
}

}  // namespace
