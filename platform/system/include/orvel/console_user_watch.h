// The console user kept between questions and looked up again only once logind's records changed.
#pragma once

#include <functional>
#include <optional>

#include "orvel/mutex.h"
#include "orvel/users.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

// Whether a login changed (a session began, ended, or another became the active one) since the
// watch was made or last asked; true once for each batch of changes.
class LoginWatch {
 public:
  // A watch over logind's records; nothing where there are none (no logind runs).
  static std::optional<LoginWatch> open();
  ~LoginWatch();
  LoginWatch(LoginWatch&& other) noexcept;
  LoginWatch& operator=(LoginWatch&& other) noexcept;
  LoginWatch(const LoginWatch&) = delete;
  LoginWatch& operator=(const LoginWatch&) = delete;

  bool changed();

 private:
  explicit LoginWatch(void* monitor) : monitor_(monitor) {}
  void* monitor_ = nullptr;  // sd_login_monitor
};

// A caller that asks for the console user for every item of a long run (the transfer plug-in, for
// every picture) pays a look-up only when a login changed. Safe to ask from several threads.
class ConsoleUserWatch {
 public:
  // `lookUp` finds the console user; `changed` tells whether logins changed since it was last
  // asked (then the user is looked up again).
  ConsoleUserWatch(std::function<std::optional<UserAccount>()> lookUp, std::function<bool()> changed);
  // consoleUser() behind a LoginWatch; without one (no logind), looked up at every question.
  ConsoleUserWatch();

  std::optional<UserAccount> current();

 private:
  const std::function<std::optional<UserAccount>()> lookUp_;
  const std::function<bool()> changed_;
  Mutex mutex_;
  bool known_ ORVEL_GUARDED_BY(mutex_) = false;
  std::optional<UserAccount> user_ ORVEL_GUARDED_BY(mutex_);
};

}  // namespace orvel

#pragma GCC visibility pop
