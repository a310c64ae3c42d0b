// Notices an object holds as typed members, each heard through a connection (the process signals
// of the operating system are orvel/signal_watch.h's); header-only.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace orvel {

namespace detail {

// One listener of a signal; the emit that calls it keeps it alive, so that a slot may end its own
// connection, or another's, while it runs.
struct SignalSlot {
  virtual ~SignalSlot() = default;
  bool connected = true;
};

// The listeners of one signal, shared with its connections so that either side may go first.
struct SignalSlots {
  std::vector<std::shared_ptr<SignalSlot>> slots;

  void remove(const SignalSlot* slot) {
    std::erase_if(slots, [slot](const auto& listed) { return listed.get() == slot; });
  }
};

}  // namespace detail

// One listener's hold on a signal: it hears the signal until the connection goes or is ended.
// Move-only; an empty one (default-made, moved from or ended) holds nothing.
class Connection {
 public:
  Connection() = default;
  Connection(std::weak_ptr<detail::SignalSlots> slots, std::weak_ptr<detail::SignalSlot> slot)
      : slots_(std::move(slots)), slot_(std::move(slot)) {}
  ~Connection() { disconnect(); }
  Connection(Connection&& other) noexcept = default;
  Connection& operator=(Connection&& other) noexcept {
    if (this != &other) {
      disconnect();
      slots_ = std::move(other.slots_);
      slot_ = std::move(other.slot_);
    }
    return *this;
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The slot is not called any more, not even by an emit under way; a signal gone meanwhile is no
  // matter.
  void disconnect() {
    if (const auto slot = slot_.lock()) {
      slot->connected = false;
      if (const auto slots = slots_.lock()) slots->remove(slot.get());
    }
    slots_.reset();
    slot_.reset();
  }
  bool connected() const {
    const auto slot = slot_.lock();
    return slot && slot->connected;
  }

 private:
  std::weak_ptr<detail::SignalSlots> slots_;
  std::weak_ptr<detail::SignalSlot> slot_;
};

// A notice of its owner with the values `Args` it carries. emit() calls the connected slots on the
// emitting thread, in the order they were connected, before it returns. During an emit a slot may
// connect (the new one hears the next emit on), disconnect itself or another (not called any more)
// and emit again; the owner going during an emit ends it after the running slot. One thread uses a
// signal and its connections: the owner's.
template <typename... Args>
class Signal {
 public:
  using Slot = std::function<void(const Args&...)>;

  Signal() = default;
  // Its connections stay safe to hold and end; they hear nothing more.
  ~Signal() {
    for (const auto& slot : slots_->slots) slot->connected = false;
  }
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  [[nodiscard]] Connection connect(Slot slot) {
    auto typed = std::make_shared<Typed>(std::move(slot));
    slots_->slots.push_back(typed);
    return Connection(slots_, typed);
  }

  void emit(const Args&... args) const {
    // A copy, so that what the slots change is not walked, and what they end outlives their call.
    const std::vector<std::shared_ptr<detail::SignalSlot>> snapshot = slots_->slots;
    for (const auto& slot : snapshot) {
      if (slot->connected) static_cast<const Typed&>(*slot).call(args...);
    }
  }

 private:
  struct Typed : detail::SignalSlot {
    explicit Typed(Slot slot) : call(std::move(slot)) {}
    Slot call;
  };

  std::shared_ptr<detail::SignalSlots> slots_ = std::make_shared<detail::SignalSlots>();
};

}  // namespace orvel
