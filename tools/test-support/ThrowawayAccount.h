// A user account (with a group of its own and one more group) that lives as long as a test: for
// the tests that run a tool for a login user. Root only.
#pragma once

#include <unistd.h>

#include <stdexcept>
#include <string>

#include "RunProgram.h"
#include "orvel/users.h"

namespace orvel::test {

class ThrowawayAccount {
public:
    // `home` is the account's home folder, made by the caller (none by default).
    explicit ThrowawayAccount(const std::string& stem, const std::string& home = "/nonexistent") {
        static int made = 0;
        name_ = stem + std::to_string(::getpid()) + "x" + std::to_string(made++);
        if (orvel::test::runProgram({"/usr/sbin/groupadd", extraGroup()}) != 0 ||
            orvel::test::runProgram({"/usr/sbin/useradd", "--no-create-home", "--user-group", "--home-dir",
                                     home, "-G", extraGroup(), "--shell", "/usr/sbin/nologin", name_}) != 0)
            throw std::runtime_error("cannot make the account " + name_);
        account_ = *orvel::userAccountByName(name_);
    }
    ~ThrowawayAccount() {
        orvel::test::runProgram({"/usr/sbin/userdel", name_});
        orvel::test::runProgram({"/usr/sbin/groupdel", extraGroup()});
    }
    ThrowawayAccount(const ThrowawayAccount&) = delete;
    ThrowawayAccount& operator=(const ThrowawayAccount&) = delete;

    const orvel::UserAccount& account() const { return account_; }
    std::string extraGroup() const { return name_ + "g"; }

private:
    std::string name_;
    orvel::UserAccount account_;
};

}  // namespace orvel::test
