/*
 * Checks that the system's name and version come from the facts file first and from os-release
 * otherwise, and how os-release text is parsed. Fixture tests write files under a temporary root
 * and read again after each write, so a result kept from an earlier read would fail them.
 */
#include "orvel/system_version.h"

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "orvel/paths.h"

namespace orvel {
namespace {

class SystemVersionTest : public ::testing::Test {
 protected:
  SystemVersionTest() { paths::setRoot(root_.path()); }
  // The path root is shared by the whole process, so it is reset before root_ is destroyed.
  ~SystemVersionTest() override { paths::setRoot({}); }
  test::TempFolder root_{"orvel-system"};
};

TEST_F(SystemVersionTest, TheFactsFileComesBeforeOsRelease) {
  root_.file("etc/os-release", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n");
  ASSERT_TRUE(readSystemVersion());
  EXPECT_EQ(readSystemVersion()->productName, "Debian GNU/Linux");
  EXPECT_EQ(readSystemVersion()->productVersion, "12");
  // The os-release file stays in place, so the new values prove precedence.
  root_.file(
      paths::systemVersionFile().lexically_relative(root_.path()),
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>ProductName</key><string>Mac OS X</string>"
      "<key>ProductVersion</key><string>10.9.5</string></dict></plist>");
  EXPECT_EQ(readSystemVersion()->productName, "Mac OS X");
  EXPECT_EQ(readSystemVersion()->productVersion, "10.9.5");
}

TEST_F(SystemVersionTest, NothingWithoutASourceOrAVersion) {
  EXPECT_FALSE(readSystemVersion());
  // A name without VERSION_ID gives no result.
  root_.file("usr/lib/os-release", "NAME=Arch\n");
  EXPECT_FALSE(readSystemVersion());
  root_.file("usr/lib/os-release", "NAME=Arch\nVERSION_ID=rolling\n");
  EXPECT_EQ(readSystemVersion()->productVersion, "rolling");
}

TEST(SystemVersion, OsReleaseValuesAsTheShellReadsThem) {
  // The escaped quote in VERSION_ID yields 1"2; VERSION_ID_LIKE, though later, must not replace
  // it.
  const SystemVersion version = systemVersionFromOsRelease(
      "PRETTY_NAME=\"x\"\r\nNAME='Some \"OS\"'\nVERSION_ID=\"1\\\"2\"\nbroken line\nVERSION_ID_LIKE=9\n");
  EXPECT_EQ(version.productName, "Some \"OS\"");
  EXPECT_EQ(version.productVersion, "1\"2");
  EXPECT_EQ(systemVersionFromOsRelease("VERSION_ID=12").productVersion, "12");
}

}  // namespace
}  // namespace orvel
