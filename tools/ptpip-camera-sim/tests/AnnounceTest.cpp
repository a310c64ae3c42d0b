// --announce publishes the camera through DNS-SD with the transport's TXT
// keys. Needs a private network namespace with its own Avahi daemon, so it
// runs only where unshare is permitted (CI runs as root).
#include <gtest/gtest.h>
#include "TestPlaces.h"

#include <string>
#include <vector>

#include "RunProgram.h"

#include "PtpipTestClient.h"
#include "SimProcess.h"

TEST(SimAnnounce, PublishesThePtpServiceWithItsTxtKeys) {
    if (!orvel::test::mayUnshare({"-n", "-m"}))
        GTEST_SKIP() << "no permission for a private network namespace";
    const std::string script = orvel::test::testSourceFolder() + "/announce-in-namespace.sh";
    const std::string found =
        orvel::test::outputOf({"timeout", "60", "unshare", "-n", "-m", "--propagation", "private", script,
                               simulatorPath(), "--name", "Cam One", "--vendor", "4B0", "--product", "427",
                               "--guid", "{00112233-4455-6677-8899-AABBCCDDEEFF}"});
    EXPECT_NE(found.find(";Cam\\032One;_ptp._tcp;"), std::string::npos) << found;
    for (const char* txt : {"\"guid={00112233-4455-6677-8899-AABBCCDDEEFF}\"", "\"name=Cam One\"",
                            "\"vid=04B0\"", "\"pid=0427\"", "\"pver=00010000\"", "\"proto=PTP\""})
        EXPECT_NE(found.find(txt), std::string::npos) << txt << "\n" << found;
}

TEST(SimAnnounce, WithoutADaemonTheCameraServesAnyway) {
    if (!orvel::test::mayUnshare({"-m"})) GTEST_SKIP() << "no permission for a private mount namespace";
    // An empty /run: no system bus, so no Avahi daemon can be reached.
    SimProcess sim({"--announce"}, {"unshare", "-m", "--propagation", "private", "sh", "-c",
                                    "mount -t tmpfs tmpfs /run && exec \"$@\"", "sh"});
    ASSERT_NE(sim.port(), 0);
    PtpipTestClient client(sim.port());
    ASSERT_TRUE(client.ready);
    EXPECT_EQ(client.transact(0x1001)->response, 0x2001);
}
