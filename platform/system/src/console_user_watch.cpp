#include "orvel/console_user_watch.h"

#include <poll.h>

#include <memory>
#include <utility>

#include "systemd_calls.h"

namespace orvel {

std::optional<LoginWatch> LoginWatch::open() {
  const detail::SystemdCalls* systemd = detail::systemdCalls();
  if (systemd == nullptr) return std::nullopt;
  sd_login_monitor* monitor = nullptr;
  // Every category: seats (the active session), sessions and users.
  if (systemd->loginMonitorNew(nullptr, &monitor) < 0 || monitor == nullptr) return std::nullopt;
  return LoginWatch(monitor);
}

LoginWatch::~LoginWatch() {
  // A watch is only made once the calls were loaded.
  if (monitor_ != nullptr)
    detail::systemdCalls()->loginMonitorUnref(static_cast<sd_login_monitor*>(monitor_));
}

LoginWatch::LoginWatch(LoginWatch&& other) noexcept : monitor_(std::exchange(other.monitor_, nullptr)) {}

LoginWatch& LoginWatch::operator=(LoginWatch&& other) noexcept {
  std::swap(monitor_, other.monitor_);
  return *this;
}

bool LoginWatch::changed() {
  auto* monitor = static_cast<sd_login_monitor*>(monitor_);
  if (monitor == nullptr) return true;
  const detail::SystemdCalls& systemd = *detail::systemdCalls();
  pollfd ready{systemd.loginMonitorGetFd(monitor), static_cast<short>(systemd.loginMonitorGetEvents(monitor)),
               0};
  if (ready.fd < 0) return true;
  const int seen = ::poll(&ready, 1, 0);
  // A watch that cannot be asked vouches for nothing.
  if (seen < 0) return true;
  if (seen == 0) return false;
  // Emptied before the look-up, so that a change during it is seen at the next question.
  systemd.loginMonitorFlush(monitor);
  return true;
}

ConsoleUserWatch::ConsoleUserWatch(std::function<std::optional<UserAccount>()> lookUp,
                                   std::function<bool()> changed)
    : lookUp_(std::move(lookUp)), changed_(std::move(changed)) {}

namespace {

// The watch's question, or "always changed" where there is no watch.
std::function<bool()> loginChanges() {
  auto watch = LoginWatch::open();
  if (!watch) return [] { return true; };
  return [shared = std::make_shared<LoginWatch>(std::move(*watch))] { return shared->changed(); };
}

}  // namespace

ConsoleUserWatch::ConsoleUserWatch() : ConsoleUserWatch([] { return consoleUser(); }, loginChanges()) {}

std::optional<UserAccount> ConsoleUserWatch::current() {
  MutexLock guard(mutex_);
  if (changed_() || !known_) {
    user_ = lookUp_();
    known_ = true;
  }
  return user_;
}

}  // namespace orvel
