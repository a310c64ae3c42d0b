#include "orvel/user_code_variables.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

namespace orvel {
namespace {

// Each is a way for a caller to make a program with windows load code of the caller's.
constexpr const char* kCallerCode[] = {"GTK_MODULES", "GTK3_MODULES", "GTK_PATH",       "GIO_EXTRA_MODULES",
                                       "GCONV_PATH",  "LD_PRELOAD",   "LD_LIBRARY_PATH"};

TEST(UserCodeVariables, RootDropsEveryWayToLoadTheCallersCodeAndKeepsTheRest) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a program running as root drops them";
  for (const char* name : kCallerCode) ::setenv(name, "/home/mallory/code.so", 1);
  ::setenv("ORVEL_KEPT_VARIABLE", "kept", 1);
  dropUserCodeVariables();
  for (const char* name : kCallerCode) EXPECT_EQ(std::getenv(name), nullptr) << name;
  ASSERT_NE(std::getenv("ORVEL_KEPT_VARIABLE"), nullptr);
  EXPECT_STREQ(std::getenv("ORVEL_KEPT_VARIABLE"), "kept");
  ::unsetenv("ORVEL_KEPT_VARIABLE");
}

}  // namespace
}  // namespace orvel
