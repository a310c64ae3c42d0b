#include "ConsoleUser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace ovt {

COvtConsoleUser::COvtConsoleUser(std::optional<orvel::UserAccount> consoleUser)
    : account_(std::move(consoleUser)) {
    if (account_ && (account_->uid == 0 || account_->gid == 0)) account_.reset();
}

int COvtConsoleUser::SwitchToConsoleUser() {
    if (!account_ || scope_) return 1;
    try {
        scope_ = std::make_unique<orvel::FsIdentityScope>(*account_);
        return 0;
    } catch (const std::system_error&) {
        return 1;
    }
}

void COvtConsoleUser::RestoreProcessUser() { scope_.reset(); }

int COvtConsoleUser::GiveToConsoleUser(int fd) const {
    // What is already so is left alone: a change to the same owner or mode
    // still costs the file system a transaction (a request, through FUSE).
    struct stat item {};
    const bool known = fstat(fd, &item) == 0;
    int failed = 0;
    if (account_ && !(known && item.st_uid == account_->uid && item.st_gid == account_->gid) &&
        fchown(fd, account_->uid, account_->gid) != 0)
        failed = 1;
    if (!(known && (item.st_mode & 07777) == 0644) && fchmod(fd, 0644) != 0) failed = 1;
    return failed;
}

}  // namespace ovt
