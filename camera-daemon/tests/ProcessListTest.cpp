/*
 * Compares GetProcessList with two processes whose pids the test knows: itself and a sleeping
 * child. Both are looked up by pid, then checked by name.
 */
#include "ProcessList.h"

#include <orvel/processes.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace nimbrel {
namespace {

std::optional<orvel::ProcessInfo> FindPid(const std::vector<orvel::ProcessInfo>& list, pid_t pid) {
    auto it =
        std::find_if(list.begin(), list.end(), [pid](const orvel::ProcessInfo& p) { return p.pid == pid; });
    if (it == list.end()) return std::nullopt;
    return *it;
}

TEST(GetProcessList, HoldsThisProcessAndAChildByTheirShortNames) {
    orvel::SpawnRequest request;
    request.program = "/bin/sleep";
    request.arguments = {"60"};
    const pid_t child = orvel::spawnProcess(request);

    std::optional<std::vector<orvel::ProcessInfo>> list = GetProcessList();
    // The child is killed and reaped before the first ASSERT, because a failing ASSERT leaves the
    // test at once and the child would sleep on for up to a minute.
    kill(child, SIGKILL);
    orvel::waitForExit(child);
    ASSERT_TRUE(list);

    // The expected name is read from the kernel, since an executable name longer than 15
    // characters is cut there.
    std::string ownName;
    std::getline(std::ifstream("/proc/self/comm"), ownName);
    std::optional<orvel::ProcessInfo> self = FindPid(*list, getpid());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->name, ownName);
    EXPECT_LE(self->name.size(), 15u);  // the kernel's short name
    std::optional<orvel::ProcessInfo> sleeper = FindPid(*list, child);
    ASSERT_TRUE(sleeper);
    EXPECT_EQ(sleeper->name, "sleep");
}

}  // namespace
}  // namespace nimbrel
