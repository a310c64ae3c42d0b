// Notices of a NotificationCenter with one payload type each, fixed where the notice is named.
#pragma once

#include <any>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "orvel/notification_center.h"

namespace orvel {

// The payload of a notice that carries none.
struct NoPayload {};

// A name on the centre and the one type its posts carry: a post with another payload, or an
// observer that takes one, does not compile. Posts go through the centre as they stand (same
// order, same threads, same sender matching).
template <typename Payload = NoPayload>
class Notice {
 public:
  constexpr explicit Notice(std::string_view name) : name_(name) {}
  constexpr std::string_view name() const { return name_; }

  void post(NotificationCenter& center, const void* sender, Payload payload) const {
    center.post(std::string(name_), sender, std::any(std::move(payload)));
  }
  void post(NotificationCenter& center,
            const void* sender = nullptr) const requires std::is_same_v<Payload, NoPayload> {
    center.post(std::string(name_), sender, std::any(NoPayload{}));
  }

  // `handler` takes nothing, the payload, or the payload and the sender. `sender` null: every
  // sender. A post of this name that carries no payload of this type (posted on the centre by name,
  // not through the notice) reaches only handlers that take nothing, or every handler of a notice
  // without payload.
  template <typename Handler>
  requires std::is_invocable_v<Handler> || std::is_invocable_v<Handler, const Payload&> ||
      std::is_invocable_v<Handler, const Payload&, const void*>
          NotificationCenter::ObserverId observe(NotificationCenter& center, const void* sender,
                                                 Handler handler, const void* owner = nullptr)
  const {
    return center.addObserver(
        std::string(name_), sender,
        [handler = std::move(handler)](const Notification& notification) mutable {
          if constexpr (std::is_invocable_v<Handler>) {
            handler();
          } else {
            const Payload* payload = std::any_cast<Payload>(&notification.userInfo);
            const NoPayload none;
            if constexpr (std::is_same_v<Payload, NoPayload>) {
              if (payload == nullptr) payload = &none;
            } else if (payload == nullptr) {
              return;
            }
            if constexpr (std::is_invocable_v<Handler, const Payload&>) {
              handler(*payload);
            } else {
              handler(*payload, notification.object);
            }
          }
        },
        owner);
  }

 private:
  std::string_view name_;
};

}  // namespace orvel
