#include "orvel/user_defaults.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "TempFolder.h"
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

TEST_F(UserDefaultsTest, MalformedFileReadsAsEmptyAndIsReplaced) {
  std::ofstream(dir / plist_name) << "<plist><dict><key>x";
  UserDefaults d(dir.path(), domain);
  EXPECT_TRUE(d.dictionaryRepresentation().empty());
  d.set("k", Value(1));
  ASSERT_TRUE(d.synchronize());
  EXPECT_EQ(stored_file(), Value(Value::Dictionary{{"k", 1}}));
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

TEST_F(UserDefaultsTest, DomainMustBeAPlainFileName) {
  for (const char* bad : {"", ".", "..", "../escape", "a/b"})
    EXPECT_THROW(UserDefaults(dir.path(), bad), std::invalid_argument) << bad;
}

}  // namespace
}  // namespace orvel
