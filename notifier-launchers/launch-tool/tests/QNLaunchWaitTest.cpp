// The wait for a started notifier, on a test clock: its socket, its end, or a minute.
#include "QNLaunchWait.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <optional>

#include "TempFolder.h"
#include "orvel/local_messages.h"
#include "orvel/processes.h"

namespace qnlaunch {
namespace {

class LaunchWaitTest : public ::testing::Test {
protected:
    // child_ is set back to 0 once the wait has reaped it, as its number may by then belong to
    // another process.
    ~LaunchWaitTest() override {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
    }
    std::filesystem::path socket() const { return folder_.path() / "sockets" / "Orvel Quillon 2"; }
    void start(std::vector<std::string> sleepArguments) {
        child_ = orvel::spawnProcess({"/bin/sleep", sleepArguments, {}, {}, {}});
        wait_.emplace(loop_, socket(), child_, [this](QNLaunchWait::Outcome ended) { outcome_ = ended; });
    }

    // wait_ comes last so that it is destroyed first, while the loop and clock it was given still
    // exist.
    orvel::test::TempFolder folder_{"launch-wait"};
    orvel::TestClock clock_;
    orvel::RunLoop loop_{clock_};
    pid_t child_ = 0;
    std::optional<QNLaunchWait::Outcome> outcome_;
    std::optional<QNLaunchWait> wait_;
};

// The child sleeps 100 real seconds and no socket appears, so only the clock can end the wait: 59
// seconds leave it open, the 60th gives Timeout.
TEST_F(LaunchWaitTest, GivesUpAfterAMinuteOnTheClock) {
    start({"100"});
    orvel::advanceAndRun(clock_, loop_, std::chrono::seconds(59));
    EXPECT_FALSE(outcome_);
    orvel::advanceAndRun(clock_, loop_, std::chrono::seconds(1));
    EXPECT_EQ(outcome_, QNLaunchWait::Outcome::Timeout);
}

TEST_F(LaunchWaitTest, EndsWhenTheSocketAppears) {
    start({"100"});
    // This loop is never run: the socket being there is enough for Up, without anything being
    // served on it.
    orvel::RunLoop serverLoop;
    orvel::LocalMessageServer server(serverLoop, socket(), {});
    ASSERT_TRUE(loop_.runUntil([&] { return outcome_.has_value(); }));
    EXPECT_EQ(outcome_, QNLaunchWait::Outcome::Up);
}

TEST_F(LaunchWaitTest, EndsWhenTheNotifierEnds) {
    // sleep 0 exits at once, with no socket made.
    start({"0"});
    ASSERT_TRUE(loop_.runUntil([&] { return outcome_.has_value(); }));
    EXPECT_EQ(outcome_, QNLaunchWait::Outcome::Ended);
    child_ = 0;  // reaped by the wait
}

}  // namespace
}  // namespace qnlaunch
