/*
 * Delivers notifications to handlers registered by name and object, in the order they were added.
 * Adding, removing and posting share one list under mutex_; post copies the matching entries out
 * and calls them on the posting thread. The shared pointers keep an entry alive through that call
 * even if it is removed meanwhile, and its removed flag tells a post already under way to skip it.
 */
#include "orvel/notification_center.h"

#include <atomic>

namespace orvel {

struct NotificationCenter::Observer {
  ObserverId id;
  std::string name;
  const void* object;
  const void* owner;
  Handler handler;
  // Atomic because it is set under the lock but read by post without it. Removal does not wait for
  // a handler that is already running.
  std::atomic<bool> removed{false};
};

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter center;
  return center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(std::string name, const void* object,
                                                               Handler handler, const void* owner) {
  MutexLock lock(mutex_);
  auto observer = std::make_shared<Observer>();
  observer->id = nextId_++;
  observer->name = std::move(name);
  observer->object = object;
  observer->owner = owner;
  observer->handler = std::move(handler);
  observers_.push_back(observer);
  return observer->id;
}

void NotificationCenter::removeObserver(ObserverId id) {
  MutexLock lock(mutex_);
  std::erase_if(observers_, [id](const auto& observer) {
    if (observer->id != id) return false;
    observer->removed = true;
    return true;
  });
}

void NotificationCenter::removeObserversOf(const void* owner) {
  // Observers may be stored with a null owner, and a null argument would remove all of those.
  if (owner == nullptr) return;
  MutexLock lock(mutex_);
  std::erase_if(observers_, [owner](const auto& observer) {
    if (observer->owner != owner) return false;
    observer->removed = true;
    return true;
  });
}

void NotificationCenter::post(const Notification& notification) {
  std::vector<std::shared_ptr<Observer>> matching;
  {
    MutexLock lock(mutex_);
    for (const auto& observer : observers_) {
      if ((observer->name.empty() || observer->name == notification.name) &&
          (observer->object == nullptr || observer->object == notification.object))
        matching.push_back(observer);
    }
  }
  // Called without the lock, so that handlers may use the centre.
  for (const auto& observer : matching) {
    if (!observer->removed) observer->handler(notification);
  }
}

void NotificationCenter::post(std::string name, const void* object, std::any userInfo) {
  post(Notification{std::move(name), object, std::move(userInfo)});
}

}  // namespace orvel
