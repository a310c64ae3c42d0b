#include "LaunchUser.h"

#include <unistd.h>

#include <atomic>

namespace trlaunch {
namespace {

constexpr uid_t kNoLoginUid = static_cast<uid_t>(-1);
std::atomic<uid_t> g_testLoginUid{kNoLoginUid};
std::atomic<bool> g_testLoginUidSet{false};

}  // namespace

void SetLoginUserForTesting(std::optional<uid_t> uid) {
    g_testLoginUid = uid.value_or(kNoLoginUid);
    g_testLoginUidSet = uid.has_value();
}

std::optional<orvel::UserAccount> LaunchUser() {
    if (::geteuid() != 0) return orvel::userAccountById(::geteuid());
    if (g_testLoginUidSet) return orvel::userAccountById(g_testLoginUid);
    return orvel::loginUser();
}

}  // namespace trlaunch
