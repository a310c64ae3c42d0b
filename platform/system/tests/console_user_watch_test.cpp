#include "orvel/console_user_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvel {
namespace {

UserAccount account(uid_t uid, const std::string& name) { return {uid, uid, name, "/home/" + name}; }

// What each question answers as logins come and go, and how many look-ups it took: a login change
// is always seen at the next question, and nothing else costs a look-up.
TEST(ConsoleUserWatchTest, LooksUpAgainOnlyAfterALoginChanged) {
  enum class Step { Ask, LogIn, LogOut };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> answers;  // one per question, "" for nobody
    int lookUps;
  };
  const Case cases[] = {
      {"unchanged", {Step::Ask, Step::Ask, Step::Ask}, {"ann", "ann", "ann"}, 1},
      {"logout midway",
       {Step::Ask, Step::Ask, Step::LogOut, Step::Ask, Step::Ask},
       {"ann", "ann", "", ""},
       2},
      {"another user", {Step::Ask, Step::LogOut, Step::LogIn, Step::Ask}, {"ann", "bob"}, 2},
      {"changed before the first question", {Step::LogOut, Step::Ask, Step::Ask}, {"", ""}, 1},
  };
  for (const auto& c : cases) {
    std::optional<UserAccount> atTheConsole = account(1000, "ann");
    bool changed = false;
    int lookUps = 0;
    ConsoleUserWatch watch(
        [&] {
          ++lookUps;
          return atTheConsole;
        },
        [&] { return std::exchange(changed, false); });
    std::vector<std::string> answers;
    for (Step step : c.steps) {
      if (step == Step::Ask) {
        const auto user = watch.current();
        answers.push_back(user ? user->name : "");
      } else {
        atTheConsole = step == Step::LogIn ? std::optional(account(1001, "bob")) : std::nullopt;
        changed = true;
      }
    }
    EXPECT_EQ(answers, c.answers) << c.name;
    EXPECT_EQ(lookUps, c.lookUps) << c.name;
  }
}

TEST(ConsoleUserWatchTest, WithoutAWatchEveryQuestionLooksUp) {
  int lookUps = 0;
  ConsoleUserWatch watch(
      [&] {
        ++lookUps;
        return std::optional<UserAccount>();
      },
      [] { return true; });
  for (int i = 0; i < 3; ++i) watch.current();
  EXPECT_EQ(lookUps, 3);
}

// The system's watch answers as consoleUser() does.
TEST(ConsoleUserWatchTest, TheSystemWatchAnswersTheConsoleUser) {
  ConsoleUserWatch watch;
  const auto expected = consoleUser();
  const auto answered = watch.current();
  ASSERT_EQ(answered.has_value(), expected.has_value());
  if (expected) {
    EXPECT_EQ(answered->uid, expected->uid);
  }
}

}  // namespace
}  // namespace orvel
