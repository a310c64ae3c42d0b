/*
 * Checks how a download gets its local name and its file: the camera's name is made harmless,
 * numbered when taken, and claimed by a NewFile. The naming cases compare plain strings, while the
 * others write into a temporary folder and look at what lies there afterwards. A NewFile is
 * written first and named last by keep(), which returns the name it really took. One destroyed
 * without keep() must leave no trace. The last suite repeats the claim on several file systems.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "FileText.h"
#include "ICAHost/browser_client.h"
#include "MountedImage.h"
#include "TempFolder.h"

namespace orvel::icahost {
namespace {

TEST(BrowserClient, SanitizesCameraNames) {
  // The byte counts are the point: 251 plus the 4 of ".JPG" is exactly 255. The plain name of 304
  // bytes and the accented one of 261 must both lose the end of their stem and keep the extension.
  std::string longName(300, 'x'), cutName(251, 'x'), accentedName(253, 'x');
  longName.append(".JPG");
  cutName.append(".JPG");
  accentedName.append("\xc3\xa9\xc3\xa9.JPG");
  // Slashes and control characters become underscores and leading dots go, so the path turns into
  // one plain name. A name with nothing left, such as "..", becomes "file".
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

// A directory is listed in no fixed order, hence the sort. Names with a leading dot are listed
// too, so a forgotten temporary file would show up.
std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The suffix takes its room from the stem: with ".JPG", "-1" leaves 249 bytes and "-12" leaves
// 248. Number 0 changes nothing, and the leading dot of ".hidden" starts no extension.
TEST(BrowserClient, NumberedNamesStayWithin255Bytes) {
  const std::string stem(251, 'x');
  // The stem has 250 bytes and room for 249, which would split the two-byte letter. The whole
  // letter goes instead, leaving 248.
  const std::string accented = std::string(248, 'x') + "\xc3\xa9";  // the room ends inside the é
  // An extension this long leaves no stem to shorten, so the name is cut at its end to 253 bytes
  // and the number follows.
  const std::string longExtension = "a." + std::string(253, 'e');
  const struct {
    std::string name;
    int number;
    std::string numbered;
  } cases[] = {
      {"A.JPG", 0, "A.JPG"},
      {"A.JPG", 2, "A-2.JPG"},
      {".hidden", 1, ".hidden-1"},
      {stem + ".JPG", 1, std::string(249, 'x') + "-1.JPG"},
      {stem + ".JPG", 12, std::string(248, 'x') + "-12.JPG"},
      {accented + ".JPG", 1, std::string(248, 'x') + "-1.JPG"},
      {longExtension, 1, longExtension.substr(0, 253) + "-1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(numberedName(c.name, c.number), c.numbered) << c.name;
    EXPECT_LE(numberedName(c.name, c.number).size(), 255u);
  }
}

TEST(BrowserClient, AKeptDownloadNeverReplacesAFileNorFollowsALink) {
  orvel::test::TempFolder folder;
  std::ofstream(folder.path() / "A.JPG") << "keep";
  std::ofstream(folder.path() / "A-1.JPG") << "keep too";
  {
    NewFile file(folder.path());
    file.write("new");
    // A.JPG and A-1.JPG are both taken, so the first free number is 2.
    EXPECT_EQ(file.keep("A.JPG"), "A-2.JPG");
  }
  EXPECT_EQ(orvel::test::fileText(folder.path() / "A.JPG"), "keep");
  EXPECT_EQ(orvel::test::fileText(folder.path() / "A-2.JPG"), "new");
  // The link's target doesn't exist, so a test that follows links would call the name free, and
  // writing to it would create "elsewhere".
  std::filesystem::create_symlink(folder.path() / "elsewhere", folder.path() / "link");
  {
    NewFile file(folder.path());
    EXPECT_EQ(file.keep("link"), "link-1");
  }
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "elsewhere"));
  // A name at the limit still takes its number.
  const std::string longName = std::string(251, 'x') + ".JPG";
  std::ofstream(folder.path() / longName) << "first";
  {
    NewFile file(folder.path());
    EXPECT_EQ(file.keep(longName), numberedName(longName, 1));
  }
  std::vector<std::string> expected = {
      "A-1.JPG", "A-2.JPG", "A.JPG", "link", "link-1", longName, numberedName(longName, 1)};
  // The numbered long name sorts before the unnumbered one, as '-' comes before 'x', so the list
  // above is not yet in the order FolderNames gives.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FolderNames(folder.path()), expected) << "nothing hidden left";
}

TEST(BrowserClient, AKeptDownloadFollowsTheUmask) {
  orvel::test::TempFolder folder;
  // The mask can only be read by setting it, and it belongs to the whole process, so the old one
  // is kept for the end.
  const mode_t before = ::umask(0);
  for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(002)}) {
    ::umask(mask);
    NewFile file(folder.path());
    file.write("picture");
    // Files from earlier rounds are still there, so the second round gets A-1.JPG; the returned
    // name must be used to find the file.
    const std::string name = file.keep("A.JPG");
    struct stat info {};
    ASSERT_EQ(::stat((folder.path() / name).c_str(), &info), 0);
    // The kept file has the mode of an ordinarily created one: mask 022 gives 0644, 077 gives 0600
    // and 002 gives 0664.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
  }
  ::umask(before);
}

TEST(BrowserClient, ADownloadNotKeptLeavesNothing) {
  orvel::test::TempFolder folder;
  {
    NewFile file(folder.path());
    file.write(std::string(100000, 'p'));
  }
  EXPECT_TRUE(FolderNames(folder.path()).empty());
}

// A download folder may lie on a card's FAT or exFAT, which know neither a rename that never
// replaces nor a hard link.
class BrowserDownloadOn : public orvel::test::OnEachDisk {};

TEST_P(BrowserDownloadOn, AKeptDownloadTakesAFreeNameOnEveryFileSystem) {
  const std::filesystem::path& folder = Folder();
  std::ofstream(folder / "A.JPG") << "keep";
  // Each file holds the name it should get, so the contents checked below also show that the
  // second round did not overwrite the first.
  for (const char* expected : {"A-1.JPG", "A-2.JPG"}) {
    NewFile file(folder);
    file.write(expected);
    EXPECT_EQ(file.keep("A.JPG"), expected);
  }
  EXPECT_EQ(orvel::test::fileText(folder / "A.JPG"), "keep");
  EXPECT_EQ(orvel::test::fileText(folder / "A-1.JPG"), "A-1.JPG");
  EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"A-1.JPG", "A-2.JPG", "A.JPG"}))
      << "no claim and no temporary left";
}

INSTANTIATE_TEST_SUITE_P(Disks, BrowserDownloadOn, orvel::test::kEachDisk, orvel::test::diskName);

}  // namespace
}  // namespace orvel::icahost
