// Signals heard on a run loop (through a signalfd) instead of in a handler, so that a program can
// end through its ordinary termination path when it is told to stop.
#pragma once

#include <functional>
#include <initializer_list>

#include "orvel/run_loop.h"
#include "orvel/unique_fd.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

class SignalWatch {
 public:
  // Blocks the signals in the calling thread and hears them on `loop`. Make it on the main thread
  // before any other thread starts: threads inherit the mask, and a thread that does not block a
  // signal would take it the default way. Throws std::system_error when no signalfd can be had.
  SignalWatch(RunLoop& loop, std::initializer_list<int> signals, std::function<void(int signal)> heard);
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

 private:
  RunLoop& loop_;
  UniqueFd fd_;
  RunLoop::SourceId source_ = 0;
};

}  // namespace orvel

#pragma GCC visibility pop
