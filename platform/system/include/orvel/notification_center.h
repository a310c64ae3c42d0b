// Named notifications delivered synchronously to the observers of a centre.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "orvel/mutex.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

struct Notification {
  std::string name;
  const void* object = nullptr;  // the sender, compared by identity
  std::any userInfo;
};

// post() calls the matching observers on the posting thread, in the order they were added, before
// it returns. Observers may add, remove and post during a post: an observer removed meanwhile is
// not called any more, one added meanwhile is called from the next post on. Any thread may use it.
class NotificationCenter {
 public:
  using ObserverId = std::uint64_t;
  using Handler = std::function<void(const Notification&)>;

  static NotificationCenter& defaultCenter();

  // `name` empty: every name; `object` null: every sender. `owner` groups registrations so that
  // removeObserversOf removes them all (an object going away).
  ObserverId addObserver(std::string name, const void* object, Handler handler, const void* owner = nullptr);
  void removeObserver(ObserverId id);
  void removeObserversOf(const void* owner);

  void post(const Notification& notification);
  void post(std::string name, const void* object = nullptr, std::any userInfo = {});

 private:
  struct Observer;
  Mutex mutex_;
  std::vector<std::shared_ptr<Observer>> observers_ ORVEL_GUARDED_BY(mutex_);
  ObserverId nextId_ ORVEL_GUARDED_BY(mutex_) = 1;
};

}  // namespace orvel

#pragma GCC visibility pop
