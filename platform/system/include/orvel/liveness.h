// Whether the owner of a callback is still there, for callbacks that may run after it went.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

namespace detail {
struct LivenessState;
}

// The owner holds one; a callback queued for later holds a Watch of it and runs only while the
// owner lives (`RunLoop::perform(watch, action)`, `guard`). Ending it (its destructor, or end())
// drops every guarded call that has not begun, and waits for those running on other threads, so
// that none of them sees the owner half destroyed. An owner whose calls run on other threads ends
// it first thing in its destructor; it must not be ended by a thread such a call waits for.
class Liveness {
 public:
  Liveness();
  ~Liveness();
  Liveness(const Liveness&) = delete;
  Liveness& operator=(const Liveness&) = delete;

  // From here on no guarded call begins; returns once those of other threads have returned. A call
  // of the calling thread itself (the owner ending itself from within one) is not waited for.
  void end();

  // What a callback keeps of the owner; any thread may copy it and run calls through it.
  class Watch {
   public:
    Watch(const Liveness& owner) : state_(owner.state_) {}  // NOLINT: taken where a watch is asked
    // Calls `action` if the owner still lives, keeping its end off until the call returns; true
    // when it ran.
    bool run(const std::function<void()>& action) const;

   private:
    std::shared_ptr<detail::LivenessState> state_;
  };

  // `action` wrapped so that it is called, with the arguments given, only while the owner lives.
  template <class Action>
  auto guard(Action action) const {
    return [watch = Watch(*this), action = std::move(action)](auto&&... arguments) mutable {
      watch.run([&] { action(std::forward<decltype(arguments)>(arguments)...); });
    };
  }

 private:
  std::shared_ptr<detail::LivenessState> state_;
};

}  // namespace orvel

#pragma GCC visibility pop
