#include "LaunchUser.h"

#include <unistd.h>

#include <atomic>
#include <charconv>

#include "orvel/small_file.h"

namespace trlaunch {
namespace {

constexpr uid_t kNoLoginUid = static_cast<uid_t>(-1);
std::atomic<uid_t> g_testLoginUid{kNoLoginUid};
std::atomic<bool> g_testLoginUidSet{false};

std::optional<uid_t> AuditLoginUid() {
    std::optional<std::string> text = orvel::readSmallFile("/proc/self/loginuid", 64);
    uid_t uid = kNoLoginUid;
    if (!text || std::from_chars(text->data(), text->data() + text->size(), uid).ec != std::errc() ||
        uid == kNoLoginUid || uid == 0)
        return std::nullopt;
    return uid;
}

}  // namespace

void SetLoginUserForTesting(std::optional<uid_t> uid) {
    g_testLoginUid = uid.value_or(kNoLoginUid);
    g_testLoginUidSet = uid.has_value();
}

std::optional<orvel::UserAccount> LaunchUser() {
    if (::geteuid() != 0) return orvel::userAccountById(::geteuid());
    if (g_testLoginUidSet) return orvel::userAccountById(g_testLoginUid);
    if (std::optional<uid_t> uid = AuditLoginUid()) return orvel::userAccountById(*uid);
    return orvel::consoleUser();
}

}  // namespace trlaunch
