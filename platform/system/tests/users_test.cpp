#include "orvel/users.h"

#include <gtest/gtest.h>
#include <link.h>

#include <algorithm>
#include <string_view>

namespace orvel {
namespace {

bool systemdIsLoaded() {
  return dl_iterate_phdr(
             [](dl_phdr_info* info, size_t, void*) {
               return std::string_view(info->dlpi_name).find("/libsystemd.so") != std::string_view::npos ? 1
                                                                                                         : 0;
             },
             nullptr) != 0;
}

// Taken as the test program starts, before any test could have asked the login manager.
const bool g_systemdLoadedAtStart = systemdIsLoaded();

// A program that never asks the login manager nor writes to the journal does not pay for loading
// libsystemd and the libraries it needs.
TEST(UsersTest, LibsystemdIsLoadedOnlyOnFirstUse) {
  EXPECT_FALSE(g_systemdLoadedAtStart);
  (void)consoleUser();
  EXPECT_TRUE(systemdIsLoaded());
}

TEST(UsersTest, PasswordDatabaseLookups) {
  const auto root = userAccountById(0);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->name, "root");
  const auto byName = userAccountByName("root");
  ASSERT_TRUE(byName);
  EXPECT_EQ(byName->uid, 0u);
  EXPECT_EQ(byName->home, root->home);
  EXPECT_FALSE(userAccountByName("no-such-orvel-user"));
  EXPECT_FALSE(userAccountByName(""));
  const auto groups = groupsOfUser(*root);
  EXPECT_NE(std::find(groups.begin(), groups.end(), root->gid), groups.end());
}

TEST(UsersTest, ConsoleUserIsNeverRoot) {
  const auto user = consoleUser();
  if (!user) GTEST_SKIP() << "nobody at the console";
  EXPECT_NE(user->uid, 0u);
  EXPECT_FALSE(user->name.empty());
}

TEST(UsersTest, ParsesTheAuditLoginUid) {
  const struct {
    const char* text;
    std::optional<uid_t> uid;
  } cases[] = {
      {"1000", 1000u},
      {"1000\n", 1000u},
      {"0", 0u},
      {"4294967295", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"12x", std::nullopt},
      {"99999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseLoginUid(c.text), c.uid) << c.text;
}

}  // namespace
}  // namespace orvel
