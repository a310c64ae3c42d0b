/*
 * Checks how the defaults domain is derived from an executable's path, and that the process-wide
 * defaults object stores its file under that domain in the user's preferences folder. Both tests
 * work in temporary folders, the second by redirecting the paths root.
 */
#include "orvel/standard_user_defaults.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "TempFolder.h"
#include "orvel/paths.h"

namespace orvel {
namespace {
namespace fs = std::filesystem;

// Makes the folders and the property list but no executable, so the domain cases rest on paths and
// the list alone.
void writeInfo(const fs::path& bundle, const std::string& identifier) {
  fs::create_directories(bundle / "Contents" / "MacOS");
  std::ofstream(bundle / "Contents" / "Info.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>CFBundleIdentifier</key><string>"
      << identifier << "</string></dict></plist>\n";
}

TEST(StandardUserDefaults, DomainIsTheBundleIdentifierElseTheProgramName) {
  orvel::test::TempFolder folder{"orvel-system"};
  writeInfo(folder / "Quillon.app", "com.orvel.Quillon");
  writeInfo(folder / "Odd.app", "com/orvel/odd");
  struct Case {
    fs::path executable;
    std::string domain;
  };
  const Case cases[] = {
      {folder / "Quillon.app/Contents/MacOS/Quillon", "com.orvel.Quillon"},
      {folder / "Odd.app/Contents/MacOS/Odd", "Odd"},              // no plain file name
      {folder / "Missing.app/Contents/MacOS/Missing", "Missing"},  // no bundle there
      {folder / "Quillon.app/Contents/Resources/tool", "tool"},    // not the bundle's code
      {"/usr/bin/kondra-probe", "kondra-probe"},
      {"", "orvel.program"},
  };
  for (const auto& c : cases) EXPECT_EQ(defaultsDomainOf(c.executable), c.domain) << c.executable;
}

TEST(StandardUserDefaults, OneObjectPerProcessInTheUsersPreferencesFolder) {
  orvel::test::TempFolder root{"orvel-system"};
  // Must come before the first standardUserDefaults() call, as the single object made there keeps
  // its file location.
  paths::setRoot(root.path());
  UserDefaults* defaults = standardUserDefaults();
  ASSERT_NE(defaults, nullptr);
  EXPECT_EQ(standardUserDefaults(), defaults);
  const auto folders = paths::userFolders(geteuid());
  ASSERT_TRUE(folders);
  EXPECT_EQ(defaults->file().parent_path(), folders->preferences);
  EXPECT_EQ(defaults->file().filename(), defaultsDomainOf(fs::read_symlink("/proc/self/exe")) + ".plist");

  defaults->set("Key", Value(std::string("value")));
  ASSERT_TRUE(defaults->synchronize());
  // A separate object on the same folder and domain, so the value it finds must have come through
  // the file.
  UserDefaults reread(folders->preferences, defaultsDomainOf(fs::read_symlink("/proc/self/exe")));
  EXPECT_EQ(reread.value("Key"), Value(std::string("value")));
  // Clears the redirected root, which would otherwise still name the temporary folder after its
  // removal.
  paths::setRoot({});
}

}  // namespace
}  // namespace orvel
