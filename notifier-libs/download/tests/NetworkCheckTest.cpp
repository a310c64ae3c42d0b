/*
 * Tests the network check at two levels. The first test feeds the link-state function a made-up
 * folder tree in place of the kernel's. The second builds real interfaces with shell commands
 * inside a private network namespace and reads the answer from the exit status of a separate probe
 * program.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "NetworkCheck.h"
#include "TempFolder.h"

namespace {

TEST(NetworkCheck, LinkStateAsTheKernelReportsIt) {
    orvel::test::TempFolder sys{"kondra-sysfs"};
    struct Case {
        const char* name;
        const char* operstate;  // null: no such file
        const char* carrier;
        bool up;
    } const cases[] = {
        {"eth0", "up\n", "1\n", true},         {"wlan0", "unknown\n", "1\n", true},
        {"tun0", "unknown\n", "0\n", false},   {"eth1", "down\n", "0\n", false},
        {"eth2", "dormant\n", "1\n", false},   {"gone0", nullptr, nullptr, false},
        {"eth3", "unknown\n", nullptr, false},
    };
    // "up" counts as up and "down" or "dormant" does not, even with carrier 1. "unknown" is
    // settled by the carrier: wlan0 with 1 is up, tun0 with 0 is not, and neither is eth3, which
    // has no carrier file.
    for (const auto& c : cases) {
        if (c.operstate) sys.file(std::string(c.name) + "/operstate", c.operstate);
        if (c.carrier) sys.file(std::string(c.name) + "/carrier", c.carrier);
        EXPECT_EQ(kondra::LinkIsUp(sys.path(), c.name), c.up) << c.name;
    }
}

// Runs the probe in a fresh network namespace (with its own view of /sys) after `setup`.
int ProbeInNamespace(const std::string& setup) {
    // A sysfs mount shows the network namespace it was mounted from, so it is mounted again inside
    // the new one. With exec the probe replaces the shell, and its exit status becomes the
    // command's.
    const std::string script =
        "mount -t sysfs sysfs /sys && " + setup + " && exec " + std::string(KONDRA_NETWORK_PROBE);
    // The script sits between single quotes, which keep the outer shell from expanding it; a setup
    // text must therefore contain no single quote itself.
    const std::string command = "unshare --net --mount sh -c '" + script + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    // A command that did not exit normally gives -1, which matches neither expected status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits (bounded) until the kernel reports the link state it is settling to.
std::string AwaitOperstate(const std::string& device, const std::string& state) {
    // At most 200 rounds of 0.05 s, about 10 seconds. The loop succeeds even when the state never
    // comes, so the probe still runs.
    return "for i in $(seq 200); do [ \"$(cat /sys/class/net/" + device + "/operstate)\" = " + state +
           " ] && break; sleep 0.05; done";
}

TEST(NetworkCheck, NeedsALinkOtherThanLoopbackUpWithAnAddress) {
    if (::geteuid() != 0 || std::system("unshare --net --mount true 2>/dev/null") != 0)
        GTEST_SKIP() << "private network namespaces need root (and unshare); the check is not run here";
    // A veth end has a carrier only while its peer is up too, so the cases can make or break the
    // link on va by switching vb. The address is on va throughout, which leaves the link state as
    // the deciding factor.
    const std::string veth =
        "ip link set lo up && ip link add va type veth peer name vb && ip addr add 10.77.0.1/24 dev va";
    struct Case {
        const char* name;
        std::string setup;
        int exitStatus;  // 0: Kondra_CanUseNetwork answered 0
    } const cases[] = {
        {"loopback only", "ip link set lo up", 1},
        {"veth pair up with addresses",
         veth + " && ip link set va up && ip link set vb up && " + AwaitOperstate("va", "up"), 0},
        {"veth up without the peer",
         veth + " && ip link set va up && " + AwaitOperstate("va", "lowerlayerdown"), 1},
        {"link down", veth + " && ip link set vb up", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(ProbeInNamespace(c.setup), c.exitStatus) << c.name;
}

}  // namespace
