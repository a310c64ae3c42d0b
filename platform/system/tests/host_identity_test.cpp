/*
 * Checks how a host gets its identifier: from the machine id, or from an Ethernet address when
 * that id is all zeros. The fixture points the path root at a temporary folder and writes the
 * machine id and network interface files there, so the results do not depend on the machine
 * running the tests.
 */
#include "orvel/host_identity.h"

#include <gtest/gtest.h>

#include <fstream>

#include "TempFolder.h"
#include "orvel/paths.h"

namespace orvel {
namespace {
namespace fs = std::filesystem;

// One network interface as the texts of its files; addInterface adds the newline that ends each.
struct Interface {
  const char* name;
  const char* type;
  const char* flags;
  const char* assigned;
  const char* index;
  const char* address;
};

class HostIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override { paths::setRoot(root_.path()); }
  // The root is shared by the whole process, so it is reset for the tests that follow.
  void TearDown() override { paths::setRoot({}); }

  void write(const fs::path& absolute, const std::string& text) {
    const fs::path path = paths::underRoot(absolute);
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  void addInterface(const Interface& i) {
    const fs::path folder = fs::path("/sys/class/net") / i.name;
    write(folder / "type", std::string(i.type) + "\n");
    write(folder / "flags", std::string(i.flags) + "\n");
    write(folder / "addr_assign_type", std::string(i.assigned) + "\n");
    write(folder / "ifindex", std::string(i.index) + "\n");
    write(folder / "address", std::string(i.address) + "\n");
  }

  test::TempFolder root_{"host-identity"};
};

TEST_F(HostIdentityTest, TakesTheMachineIdAsUpperCaseUuidText) {
  write("/etc/machine-id", "0123456789abcdef0123456789abcdef\n");
  EXPECT_EQ(platformUuid(), "01234567-89AB-CDEF-0123-456789ABCDEF");
  const auto host = hostIdentifier();
  ASSERT_TRUE(host);
  EXPECT_EQ(host->text, "01234567-89AB-CDEF-0123-456789ABCDEF");
  EXPECT_FALSE(host->fromEthernet);
}

TEST_F(HostIdentityTest, RefusesAMalformedMachineId) {
  // An empty file, 31 digits, and 32 characters with a "g" at the end. A malformed id gives no
  // identifier at all; only a well-formed zero id leads on to the Ethernet address.
  for (const char* text : {"", "0123456789abcdef0123456789abcde\n", "0123456789abcdef0123456789abcdeg\n"}) {
    write("/etc/machine-id", text);
    EXPECT_FALSE(platformUuid()) << text;
    EXPECT_FALSE(hostIdentifier()) << text;
  }
}

TEST_F(HostIdentityTest, AZeroUuidSwitchesToTheFirstPermanentEthernetAddress) {
  write("/etc/machine-id", "00000000000000000000000000000000\n");
  addInterface({"lo", "772", "0x9", "0", "1", "00:00:00:00:00:00"});
  addInterface({"ifb0", "1", "0x82", "1", "2", "fa:75:49:55:a4:a2"});    // random address
  addInterface({"eth1", "1", "0x1003", "0", "7", "02:00:00:00:00:07"});  // a later index
  addInterface({"eth0", "1", "0x1003", "0", "4", "02:FC:00:0A:0B:01"});
  // lo and ifb0 have lower indexes but do not qualify. Of the other two, eth0 wins with index 4
  // against 7, although eth1 was added first. Its address loses the colons and turns to lower
  // case.
  const auto host = hostIdentifier();
  ASSERT_TRUE(host);
  EXPECT_EQ(host->text, "02fc000a0b01");
  EXPECT_TRUE(host->fromEthernet);
}

TEST_F(HostIdentityTest, AnUnreadableEthernetAddressGivesNoIdentifier) {
  write("/etc/machine-id", "00000000000000000000000000000000\n");
  EXPECT_FALSE(hostIdentifier());  // no interfaces at all
  // Five pairs instead of six.
  addInterface({"eth0", "1", "0x1003", "0", "4", "02:fc:00:0a:0b"});
  EXPECT_FALSE(primaryEthernetAddress());
  EXPECT_FALSE(hostIdentifier());
}

}  // namespace
}  // namespace orvel
