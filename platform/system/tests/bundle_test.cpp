/*
 * Checks how bundle folders are opened and read, using bundles set up in temporary folders. The
 * tests cover finding resources, naming and loading a bundle's code, the languages a user prefers,
 * and the way from a program's path to its bundle or frameworks folder. Larger groups of cases sit
 * in tables walked by one loop, so a new case is usually a new row. The fixture supplies a bundle
 * with language folders, while the loading test copies a prebuilt probe bundle.
 */
#include "orvel/bundle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "TempFolder.h"

namespace orvel {
namespace {
namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

std::string infoPlist(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries +
         "</dict></plist>\n";
}

// A bundle with resources in no language, in languages, and in its development region.
class BundleResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(contents_ / "Info.plist",
              infoPlist("<key>CFBundleIdentifier</key><string>com.orvel.Lumetra</string>"
                        "<key>CFBundleDevelopmentRegion</key><string>en</string>"));
    // Only.strings exists in English alone, and Ticker.png both outside and inside de.lproj, so
    // the tests can tell fallback and search order apart. Each file holds its own relative path as
    // text.
    for (const char* file :
         {"Resources/PID.plist", "Resources/de.lproj/Localizable.strings",
          "Resources/English.lproj/Localizable.strings", "Resources/English.lproj/Only.strings",
          "Resources/ja_JP.lproj/Localizable.strings", "Resources/Skins/Ticker.png",
          "Resources/de.lproj/Skins/Ticker.png", "Resources/Localizable.strings.d/x"})
      writeFile(contents_ / file, file);
  }
  orvel::test::TempFolder folder_{"orvel-system"};
  // Built from folder_, so it has to stay declared after it.
  fs::path contents_ = folder_.path() / "Lumetra.app" / "Contents";
};

TEST_F(BundleResourcesTest, ResourcesByNameTypeAndLanguage) {
  const auto bundle = Bundle::open(folder_.path() / "Lumetra.app");
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->identifier(), "com.orvel.Lumetra");
  struct Case {
    const char* name;
    const char* type;
    std::vector<std::string> languages;
    const char* subfolder;
    const char* expected;  // under Contents, or "" for none
  };
  // de_CH has no folder of its own and falls back to de.lproj; ja-JP finds ja_JP.lproj despite the
  // hyphen. French is absent, so the development region en answers, stored here as English.lproj.
  // For Ticker the file outside the language folders wins over the German one. The two Info rows
  // would reach the existing Contents/Info.plist if ".." were followed, so they show that neither
  // name nor subfolder can leave Resources.
  const Case cases[] = {
      {"PID", "plist", {"de"}, "", "Resources/PID.plist"},
      {"Localizable", "strings", {"de_CH", "fr"}, "", "Resources/de.lproj/Localizable.strings"},
      {"Localizable", "strings", {"fr", "ja-JP"}, "", "Resources/ja_JP.lproj/Localizable.strings"},
      {"Localizable", "strings", {"fr"}, "", "Resources/English.lproj/Localizable.strings"},
      {"Localizable", "strings", {}, "", "Resources/English.lproj/Localizable.strings"},
      {"Only", "strings", {"de"}, "", "Resources/English.lproj/Only.strings"},
      {"Ticker", "png", {"de"}, "Skins", "Resources/Skins/Ticker.png"},
      {"Missing", "png", {"de"}, "", ""},
      {"Localizable.strings", "d", {}, "", ""},  // a folder is no resource
      {"../Info", "plist", {}, "", ""},
      {"Info", "plist", {}, "..", ""},
  };
  for (const auto& c : cases) {
    const auto found = bundle->resourcePath(c.name, c.type, c.languages, c.subfolder);
    if (c.expected[0] == '\0') {
      EXPECT_FALSE(found) << c.name << "." << c.type;
    } else {
      EXPECT_EQ(found, contents_ / c.expected) << c.name << "." << c.type;
    }
  }
}

TEST(BundleTest, InfoPlistProblemsAndExecutableNames) {
  orvel::test::TempFolder folder("orvel-system");
  struct Case {
    const char* info;  // nullptr: no Info.plist
    bool infoError;
    const char* executable;  // under Contents/MacOS, or "" for none
  };
  // A missing or unusable Info.plist sets infoError but still leaves an executable name, taken
  // from the folder: Plug.plugin gives Plug. The last two rows are the reverse: the plist is
  // readable, so there is no infoError, but the executable it names is refused and the folder name
  // does not stand in for it.
  const Case cases[] = {
      {nullptr, true, "Plug"},
      {"not a plist", true, "Plug"},
      {"<?xml version=\"1.0\"?><plist><array/></plist>", true, "Plug"},
      {"<key>CFBundleExecutable</key><string>OvtTarrow3</string>", false, "OvtTarrow3"},
      {"<key>CFBundleExecutable</key><string>../../../evil</string>", false, ""},
      {"<key>CFBundleExecutable</key><integer>1</integer>", false, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The folder must be called Plug.plugin each time for the name fallback, so numbered parents
    // keep the cases apart.
    const fs::path path = folder.path() / std::to_string(n++) / "Plug.plugin";
    fs::create_directories(path / "Contents");
    // Text that begins with "<k" is a run of keys and gets wrapped into a whole plist; other text
    // is written as it stands, so broken input stays broken.
    if (c.info != nullptr)
      writeFile(path / "Contents/Info.plist",
                c.info[0] == '<' && c.info[1] == 'k' ? infoPlist(c.info) : c.info);
    const auto bundle = Bundle::open(path);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(!bundle->infoError().empty(), c.infoError) << (c.info ? c.info : "none");
    const auto executable = bundle->executablePath();
    if (c.executable[0] == '\0') {
      EXPECT_FALSE(executable) << c.info;
      std::string error;
      // The failure has to show in both the null result and the error text.
      EXPECT_EQ(bundle->lookUpEntry("StSvrPlCreatePlugin", &error), nullptr);
      EXPECT_FALSE(error.empty());
    } else {
      // No such file was created, so this also shows that executablePath names the place without
      // requiring code to be there.
      EXPECT_EQ(executable, path / "Contents/MacOS" / c.executable);
    }
  }
  EXPECT_FALSE(Bundle::open(folder.path() / "none.plugin"));
}

TEST(BundleTest, LoadsCodeByPathBytesAndLooksUpOneEntry) {
  orvel::test::TempFolder folder("orvel-system");
  // A folder name that is no valid UTF-8 must reach dlopen unchanged.
  const fs::path place = folder.path() / std::string("Caf\xe9 \xff");
  fs::create_directories(place);
  fs::copy(ORVEL_SYSTEM_PROBE_BUNDLE, place / "Probe.bundle", fs::copy_options::recursive);
  const auto bundle = Bundle::open(place / "Probe.bundle");
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->identifier(), "com.orvel.probe");
  std::string error;
  // Nothing checks the cast, so it has to agree with the signature of the probe's function.
  // Calling it shows that the code was really loaded.
  auto* entry = reinterpret_cast<int (*)()>(bundle->lookUpEntry("OrvelProbeEntry", &error));
  ASSERT_NE(entry, nullptr) << error;
  EXPECT_EQ(entry(), 42);
  EXPECT_EQ(bundle->lookUpEntry("StSvrPlCreatePlugin", &error), nullptr);
  EXPECT_NE(error.find("StSvrPlCreatePlugin"), std::string::npos);
  // Without its code file the bundle cannot be loaded.
  fs::create_directories(folder.path() / "Empty.bundle/Contents/MacOS");
  EXPECT_EQ(Bundle::open(folder.path() / "Empty.bundle")->lookUpEntry("OrvelProbeEntry", &error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST(BundleTest, PreferredLanguagesFromTheLocaleVariables) {
  struct Case {
    const char* language;
    const char* lcAll;
    const char* lang;
    std::vector<std::string> expected;
  };
  // LANGUAGE is a colon-separated list that goes before LANG. LC_ALL outranks LANG, and C or POSIX
  // stands for no preferred language. Encoding and modifier are cut off, so en_GB.UTF-8@euro gives
  // en_GB.
  const Case cases[] = {
      {"de_CH:fr", nullptr, "ja_JP.UTF-8", {"de_CH", "fr", "ja_JP"}},
      {nullptr, "C", "de_DE.UTF-8", {}},
      {nullptr, nullptr, "en_GB.UTF-8@euro", {"en_GB"}},
      {nullptr, nullptr, "POSIX", {}},
  };
  for (const auto& c : cases) {
    for (const auto& [name, value] :
         {std::pair{"LANGUAGE", c.language}, {"LC_ALL", c.lcAll}, {"LANG", c.lang}}) {
      if (value != nullptr)
        setenv(name, value, 1);
      else
        unsetenv(name);
    }
    // Cleared as well, since a value inherited from the surrounding environment could change the
    // answer.
    unsetenv("LC_MESSAGES");
    EXPECT_EQ(preferredLanguages(), c.expected) << (c.lang ? c.lang : "");
  }
  for (const char* name : {"LANGUAGE", "LC_ALL", "LANG"}) unsetenv(name);
}

TEST_F(BundleResourcesTest, OnlyAProgramInContentsMacOSHasABundle) {
  const fs::path app = folder_.path() / "Lumetra.app";
  // The program file itself is not created; its path and the bundle folder around it are enough.
  const auto bundle = bundleOfExecutable(contents_ / "MacOS" / "Lumetra");
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->path(), app);
  EXPECT_EQ(bundle->identifier(), "com.orvel.Lumetra");
  // These miss in different ways: not inside MacOS, no Contents above MacOS, a bundle that is not
  // on disk, and a bare relative name.
  for (const fs::path& elsewhere : {contents_ / "Lumetra", app / "MacOS" / "Lumetra",
                                    folder_.path() / "Other.app/Contents/MacOS/Other", fs::path("Lumetra")})
    EXPECT_FALSE(bundleOfExecutable(elsewhere)) << elsewhere;
}

TEST(BundleTest, HostFrameworksPlaceByWhereTheProgramRuns) {
  EXPECT_EQ(hostFrameworksFolderOf("/usr/lib/orvel/Q.app/Contents/MacOS/Q"),
            "/usr/lib/orvel/Q.app/Contents/Frameworks");
  EXPECT_EQ(hostFrameworksFolderOf("/usr/bin/tool"), "/usr/lib");
  // A MacOS folder without Contents above it counts as an ordinary program folder, so the answer
  // is the lib folder beside it.
  EXPECT_EQ(hostFrameworksFolderOf("/opt/x/MacOS/tool"), "/opt/x/lib");
  EXPECT_EQ(hostFrameworksFolder(), hostFrameworksFolderOf(fs::read_symlink("/proc/self/exe")));
}

}  // namespace
}  // namespace orvel
