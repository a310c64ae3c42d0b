/*
 * Picks the account by the effective user id; a given loginUid counts only for root.
 */
#include "LaunchUser.h"

#include <unistd.h>

namespace trlaunch {

std::optional<orvel::UserAccount> LaunchUser(std::optional<uid_t> loginUid) {
    if (::geteuid() != 0) return orvel::userAccountById(::geteuid());
    if (loginUid) return orvel::userAccountById(*loginUid);
    return orvel::loginUser();
}

}  // namespace trlaunch
