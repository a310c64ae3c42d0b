/*
 * Delivers chosen signals to a callback as ordinary run loop events: the constructor blocks them,
 * opens a descriptor that becomes readable when one is pending, and watches it on the loop.
 */
#include "orvel/signal_watch.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace orvel {

SignalWatch::SignalWatch(RunLoop& loop, std::initializer_list<int> signals,
                         std::function<void(int signal)> heard)
    : loop_(loop) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : signals) sigaddset(&set, signal);
  // An unblocked signal would take its normal disposition. The mask covers the calling thread and
  // threads it starts afterwards.
  if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
    throw std::system_error(errno, std::system_category(), "sigmask");
  fd_.reset(signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
  if (!fd_) throw std::system_error(errno, std::system_category(), "signalfd");
  source_ = loop_.addFdSource(fd_.get(), POLLIN, [this, heard = std::move(heard)](short) {
    signalfd_siginfo info{};
    while (read(fd_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      heard(static_cast<int>(info.ssi_signo));
    }
  });
}

// The loop's callback reads fd_, so the source is removed before the members are destroyed.
SignalWatch::~SignalWatch() { loop_.removeFdSource(source_); }

}  // namespace orvel
