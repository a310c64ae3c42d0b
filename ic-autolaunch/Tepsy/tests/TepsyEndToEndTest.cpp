// The staged Tepsy run as an installer runs it.
#include <gtest/gtest.h>

#include "TepsyCopy.h"
#include "ToolRun.h"

namespace {

using insttools::test::Outcome;

TEST(TepsyProgram, WithoutArgumentsItLogsTheUsage) {
    const tepsy::test::TepsyCopy copy;
    EXPECT_EQ(insttools::test::run({.program = copy.program(), .environment = {"ORVEL_LOG=stderr", copy.libraryPath()}}),
              (Outcome{"", "usage:\n'Tepsy' [-confirm|-write]\n", 0}));
}

}  // namespace
