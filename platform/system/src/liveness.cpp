/*
 * Ties guarded calls to the life of an owner. Under one mutex, run() registers its thread and
 * end() clears the flag, so a call either registers first and is waited for, or is turned away
 * with false.
 */
#include "orvel/liveness.h"

#include <algorithm>
#include <condition_variable>
#include <thread>
#include <vector>

#include "orvel/mutex.h"

namespace orvel {
namespace detail {

struct LivenessState {
  Mutex mutex;
  std::condition_variable changed;
  bool alive ORVEL_GUARDED_BY(mutex) = true;
  // The thread of each guarded call under way, once per call (calls nest on one thread).
  std::vector<std::thread::id> running ORVEL_GUARDED_BY(mutex);
};

}  // namespace detail

Liveness::Liveness() : state_(std::make_shared<detail::LivenessState>()) {}

Liveness::~Liveness() { end(); }

void Liveness::end() {
  detail::LivenessState& state = *state_;
  const auto self = std::this_thread::get_id();
  MutexLock lock(state.mutex);
  state.alive = false;
  state.changed.wait(lock.native(), [&]() ORVEL_REQUIRES(state.mutex) {
    // Calls on this very thread do not count: an action that ends its own Liveness would otherwise
    // wait for itself forever.
    return std::all_of(state.running.begin(), state.running.end(),
                       [&](std::thread::id thread) { return thread == self; });
  });
}

bool Liveness::Watch::run(const std::function<void()>& action) const {
  detail::LivenessState& state = *state_;
  const auto self = std::this_thread::get_id();
  {
    MutexLock lock(state.mutex);
    if (!state.alive) return false;
    state.running.push_back(self);
  }
  // Removal sits in a destructor so that it also happens when the action throws. One entry goes
  // per call, which keeps those of outer nested calls.
  struct Returned {
    detail::LivenessState& state;
    std::thread::id self;
    ~Returned() {
      {
        MutexLock lock(state.mutex);
        state.running.erase(std::find(state.running.begin(), state.running.end(), self));
      }
      state.changed.notify_all();
    }
  } returned{state, self};
  action();
  return true;
}

}  // namespace orvel
