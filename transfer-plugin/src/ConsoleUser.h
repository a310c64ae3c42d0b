// The identity the plug-in takes for its file work: the console user's, on the
// calling thread only (file-system uid, gid and groups), so that the storage
// server's root rights never create, write or follow anything for the user.
#pragma once

#include <memory>
#include <optional>

#include <orvel/fs_identity.h>
#include <orvel/users.h>

namespace ovt {

class COvtConsoleUser {
public:
    // Takes the console user of the moment (none for nobody logged in).
    explicit COvtConsoleUser(std::optional<orvel::UserAccount> consoleUser);

    // 0 when the thread now acts as the console user; 1 when there is none (or
    // the switch is not allowed) and the thread keeps the process's identity.
    int SwitchToConsoleUser();
    void RestoreProcessUser();
    bool IsSwitched() const { return static_cast<bool>(scope_); }

    // Owner and group of the console user and mode 0644 on an open file;
    // 1 when a call fails, else 0.
    int GiveToConsoleUser(int fd) const;

    const std::optional<orvel::UserAccount>& Account() const { return account_; }

private:
    std::optional<orvel::UserAccount> account_;
    std::unique_ptr<orvel::FsIdentityScope> scope_;
};

// Switches for the lifetime of the object, and back on every way out.
class ConsoleUserScope {
public:
    explicit ConsoleUserScope(COvtConsoleUser& user) : user_(user) { user_.SwitchToConsoleUser(); }
    ~ConsoleUserScope() { user_.RestoreProcessUser(); }
    ConsoleUserScope(const ConsoleUserScope&) = delete;
    ConsoleUserScope& operator=(const ConsoleUserScope&) = delete;

private:
    COvtConsoleUser& user_;
};

// Inside a ConsoleUserScope: the process's identity for the lifetime of the
// object (for a step that needs the storage server's rights), the console
// user's again afterwards.
class ProcessUserScope {
public:
    explicit ProcessUserScope(COvtConsoleUser& user) : user_(user), wasSwitched_(user.IsSwitched()) {
        user_.RestoreProcessUser();
    }
    ~ProcessUserScope() {
        if (wasSwitched_) user_.SwitchToConsoleUser();
    }
    ProcessUserScope(const ProcessUserScope&) = delete;
    ProcessUserScope& operator=(const ProcessUserScope&) = delete;

private:
    COvtConsoleUser& user_;
    const bool wasSwitched_;
};

}  // namespace ovt
