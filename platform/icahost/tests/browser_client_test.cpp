#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "ICAHost/browser_client.h"
#include "TempFolder.h"

namespace orvel::icahost {
namespace {

TEST(BrowserClient, SanitizesCameraNames) {
  std::string longName(300, 'x'), cutName(251, 'x'), accentedName(253, 'x');
  longName.append(".JPG");
  cutName.append(".JPG");
  accentedName.append("\xc3\xa9\xc3\xa9.JPG");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"IMG_0001.JPG", "IMG_0001.JPG"},
      {"../../etc/passwd", "_.._etc_passwd"},
      {"..", "file"},
      {"", "file"},
      {"a\nb\x7f.jpg", "a_b_.jpg"},
      {longName, cutName},
      {accentedName, cutName},
  };
  for (const auto& [camera, local] : cases) EXPECT_EQ(sanitizedFileName(camera), local) << camera;
}

TEST(BrowserClient, NeverReplacesAFile) {
  orvel::test::TempFolder folder;
  std::ofstream(folder.path() / "A.JPG") << "keep";
  std::ofstream(folder.path() / "A-1.JPG") << "keep too";
  std::string taken;
  int fd = createNewFile(folder.path(), "A.JPG", &taken);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(taken, "A-2.JPG");
  std::ifstream kept(folder.path() / "A.JPG");
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "keep");
  std::filesystem::create_symlink(folder.path() / "elsewhere", folder.path() / "link");
  fd = createNewFile(folder.path(), "link", &taken);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(taken, "link-1");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "elsewhere"));
}

}  // namespace
}  // namespace orvel::icahost
