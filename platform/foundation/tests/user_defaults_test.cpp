#include "orvel/user_defaults.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <thread>

#include "FileText.h"
#include "TempFolder.h"
#include "WaitFor.h"
#include "orvel/plist.h"

namespace orvel {
namespace {

constexpr const char* domain = "com.orvel.Lumetra";

class UserDefaultsTest : public ::testing::Test {
 protected:
  orvel::test::TempFolder dir{"orvel-foundation"};
  const std::string plist_name = std::string(domain).append(".plist");
  Value stored_file() const {
    const auto r = readPlistFile(dir / plist_name);
    return r ? *r.value : Value("unreadable: " + r.error);
  }
};

TEST_F(UserDefaultsTest, StoredValuesShadowRegisteredOnes) {
  UserDefaults d(dir.path(), domain);
  d.registerDefaults({{"Auto Connection Interval", 7}, {"_isVerboseLog", false}});
  EXPECT_EQ(d.value("Auto Connection Interval"), Value(7));
  d.set("Auto Connection Interval", Value(1));
  EXPECT_EQ(d.value("Auto Connection Interval"), Value(1));
  EXPECT_EQ(d.dictionaryRepresentation(),
            (Value::Dictionary{{"Auto Connection Interval", 1}, {"_isVerboseLog", false}}));
  d.remove("Auto Connection Interval");
  EXPECT_EQ(d.value("Auto Connection Interval"), Value(7));  // the registered default shows again
  EXPECT_FALSE(d.value("Portal URL"));
}

TEST_F(UserDefaultsTest, SynchronizeSavesOnlyStoredValuesPrivately) {
  {
    UserDefaults d(dir.path(), domain);
    d.registerDefaults({{"DefaultOnly", true}});
    d.set("FTPSettings_Enter_Zero", Value("N"));
    d.set("Preferences", Value(Value::Dictionary{{"AppRegion", "EU"}}));
    std::string error;
    ASSERT_TRUE(d.synchronize(&error)) << error;
  }
  EXPECT_EQ(stored_file(), Value(Value::Dictionary{{"FTPSettings_Enter_Zero", "N"},
                                                   {"Preferences", Value::Dictionary{{"AppRegion", "EU"}}}}));
  struct stat st {};
  ASSERT_EQ(stat((dir / plist_name).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  UserDefaults again(dir.path(), domain);
  EXPECT_EQ(again.value("FTPSettings_Enter_Zero"), Value("N"));
}

TEST_F(UserDefaultsTest, ChangesFromTwoWritersMerge) {
  UserDefaults a(dir.path(), domain), b(dir.path(), domain);
  a.set("Feed", Value("a"));
  b.set("Items", Value("b"));
  ASSERT_TRUE(a.synchronize());
  ASSERT_TRUE(b.synchronize());
  EXPECT_EQ(stored_file(), Value(Value::Dictionary{{"Feed", "a"}, {"Items", "b"}}));
  ASSERT_TRUE(a.synchronize());
  EXPECT_EQ(a.value("Items"), Value("b"));  // another writer's save shows after synchronising

  b.remove("Feed");
  ASSERT_TRUE(b.synchronize());
  ASSERT_TRUE(a.synchronize());
  EXPECT_FALSE(a.value("Feed"));
}

TEST_F(UserDefaultsTest, PendingChangesAreSavedWhenTheObjectGoes) {
  {
    UserDefaults d(dir.path(), domain);
    d.set("FTPSettings_Enter_Zero", Value("Y"));
  }
  EXPECT_EQ(UserDefaults(dir.path(), domain).value("FTPSettings_Enter_Zero"), Value("Y"));
  {
    UserDefaults d(dir.path(), domain);
    d.remove("FTPSettings_Enter_Zero");
  }
  EXPECT_FALSE(UserDefaults(dir.path(), domain).value("FTPSettings_Enter_Zero"));
}

// A settings file that cannot be read is kept aside, never saved over: the run goes on with the
// defaults, the object names the file and where it went, and the next save writes a new file.
TEST_F(UserDefaultsTest, DamagedFileIsKeptAsideAndNotSavedOver) {
  const std::string whole =
      *writeXmlPlist(Value(Value::Dictionary{{"Portal URL", "https://portal.example/news"}, {"Read", 3}}));
  const Data binary = *writeBinaryPlist(Value(Value::Dictionary{{"Portal URL", "x"}}));
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"cut in half", whole.substr(0, whole.size() / 2)},
      {"binary cut short", std::string(binary.begin(), binary.begin() + binary.size() / 2)},
      {"garbage",
       [] {
         constexpr char kBytes[] = "\x01\xff\xfe garbage \0 here";
         return std::string(kBytes, sizeof kBytes - 1);
       }()},
      {"empty", ""},
      {"wrong type", *writeXmlPlist(Value(Value::Array{Value("a"), Value(1)}))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const orvel::test::TempFolder folder{"orvel-damaged"};
    const auto file = folder / plist_name;
    std::ofstream(file, std::ios::binary) << c.bytes;
    UserDefaults d(folder.path(), domain);
    d.registerDefaults({{"Read", 0}});
    EXPECT_EQ(d.dictionaryRepresentation(), (Value::Dictionary{{"Read", 0}}));
    const auto damaged = d.damagedFiles();
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_EQ(damaged[0].file, file);
    EXPECT_EQ(damaged[0].keptAs.parent_path(), folder.path());
    EXPECT_TRUE(damaged[0].keptAs.filename().string().starts_with(plist_name + ".damaged-"))
        << damaged[0].keptAs;
    EXPECT_FALSE(damaged[0].reason.empty());
    EXPECT_FALSE(std::filesystem::exists(file));

    d.set("k", Value(1));
    std::string error;
    ASSERT_TRUE(d.synchronize(&error)) << error;
    EXPECT_EQ(readPlistFile(file).value, Value(Value::Dictionary{{"k", 1}}));
    EXPECT_EQ(orvel::test::fileText(damaged[0].keptAs), c.bytes) << "kept as it was";
    EXPECT_EQ(d.damagedFiles().size(), 1u);
  }
}

// A file damaged while the program runs is found at the next save's reread and kept the same way;
// a second one within the same second takes a name of its own.
TEST_F(UserDefaultsTest, FileDamagedLaterIsKeptAtTheNextSave) {
  UserDefaults d(dir.path(), domain);
  for (const char* bytes : {"<plist><dict><key>x", "<plist><dict><key>y"}) {
    std::ofstream(dir / plist_name) << bytes;
    d.set("k", Value(1));
    ASSERT_TRUE(d.synchronize());
  }
  EXPECT_EQ(stored_file(), Value(Value::Dictionary{{"k", 1}}));
  const auto damaged = d.damagedFiles();
  ASSERT_EQ(damaged.size(), 2u);
  EXPECT_NE(damaged[0].keptAs, damaged[1].keptAs);
  EXPECT_EQ(orvel::test::fileText(damaged[0].keptAs), "<plist><dict><key>x");
  EXPECT_EQ(orvel::test::fileText(damaged[1].keptAs), "<plist><dict><key>y");
}

TEST(DamagedFile, KeptNamesSayWhatAndWhen) {
  EXPECT_EQ(damagedFileName("/p/com.orvel.quillon2.plist", 1798155413),
            "/p/com.orvel.quillon2.plist.damaged-20261224-233653");
  EXPECT_EQ(damagedFileName("/p/a.plist", 0, 3), "/p/a.plist.damaged-19700101-000000-3");
}

// Only the file that was read is moved: one another writer put there meanwhile stays.
TEST(DamagedFile, AFileReplacedMeanwhileStays) {
  const orvel::test::TempFolder folder{"orvel-damaged"};
  const auto file = folder.file("a.plist", "damaged");
  struct stat read {};
  ASSERT_EQ(stat(file.c_str(), &read), 0);
  folder.file("b.plist", "good");
  std::filesystem::rename(folder / "b.plist", file);
  std::string error;
  EXPECT_FALSE(keepDamagedFile(file, &read, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(orvel::test::fileText(file), "good");
  EXPECT_FALSE(keepDamagedFile(folder / "missing", nullptr, &error));
}

TEST_F(UserDefaultsTest, FailedSaveKeepsChangesPending) {
  std::ofstream(dir / "blocker") << "a file where the folder should be";
  UserDefaults d(dir / "blocker", domain);
  d.set("k", Value(1));
  std::string error;
  EXPECT_FALSE(d.synchronize(&error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(d.value("k"), Value(1));
}

TEST_F(UserDefaultsTest, MissingFolderIsCreatedOnSave) {
  UserDefaults d(dir / "Preferences" / "Orvel", domain);
  d.set("k", Value(1));
  std::string error;
  EXPECT_TRUE(d.synchronize(&error)) << error;
  EXPECT_TRUE(std::filesystem::exists(dir / "Preferences" / "Orvel" / plist_name));
}

// A save held every other use of the object until its file was written: a thread saving the
// notifier's read marks held up the main thread's reads. They now answer while the file is written
// (its temporary file lies beside it), and what is set meanwhile stays, to be saved next time.
TEST_F(UserDefaultsTest, ASaveUnderWayHoldsUpNeitherReadsNorChanges) {
  UserDefaults d(dir.path(), domain);
  // Large enough to be caught being written; a try that misses the write is not counted.
  const Value big(Value::Array(50'000, Value(std::string(40, 'x'))));
  const auto writing = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      if (entry.path().filename().string().starts_with("." + plist_name + ".tmp-")) return true;
    return false;
  };
  std::optional<int> answered_while_writing;  // in that try
  for (int attempt = 0; attempt < 20 && !answered_while_writing; ++attempt) {
    d.set("Items", big);
    std::atomic<bool> saved = false;
    std::thread saver([&] {
      EXPECT_TRUE(d.synchronize());
      saved = true;
    });
    ASSERT_TRUE(waitFor([&] { return saved || writing(); }));
    if (!saved) {
      d.set("Feed", Value(attempt));
      EXPECT_EQ(d.value("Feed"), Value(attempt));
      if (writing()) answered_while_writing = attempt;
    }
    saver.join();
  }
  ASSERT_TRUE(answered_while_writing);
  const Value feed(*answered_while_writing);
  EXPECT_EQ(d.value("Feed"), feed);    // not put back to the file's value
  const Value before = stored_file();  // as that try's save wrote it
  EXPECT_TRUE(before.find("Feed") == nullptr || *before.find("Feed") != feed);
  ASSERT_TRUE(d.synchronize());
  const Value written = stored_file();
  EXPECT_EQ(*written.find("Feed"), feed);
  EXPECT_EQ(*written.find("Items"), big);
}

TEST_F(UserDefaultsTest, DomainMustBeAPlainFileName) {
  for (const char* bad : {"", ".", "..", "../escape", "a/b"})
    EXPECT_THROW(UserDefaults(dir.path(), bad), std::invalid_argument) << bad;
}

}  // namespace
}  // namespace orvel
