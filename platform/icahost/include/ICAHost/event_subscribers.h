// The host's event subscribers: kept connections on the module's event socket, each sent one
// framed record per notification. A subscriber that stops reading is dropped once its queue is
// full, so the loop never waits for one.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "orvel/run_loop.h"
#include "orvel/unique_fd.h"

namespace orvel::icahost {

inline constexpr std::string_view eventSocketName = "Kavrel.events";

// A record framed for the event socket: its length (32 bits, little-endian), then its bytes.
std::string frameRecord(std::string_view record);

class EventSubscribers {
 public:
  // What one subscriber may have waiting before it is dropped.
  static constexpr size_t maxQueuedBytes = 64 * 1024;

  // Serves `address` (peers of this process's user and root only); a socket file left by a server
  // that is gone is replaced, a live one makes this throw std::system_error. `greeting` gives the
  // first record a new subscriber gets (it tells the subscriber it is subscribed).
  EventSubscribers(RunLoop& loop, std::filesystem::path address, std::function<std::string()> greeting);
  ~EventSubscribers();
  EventSubscribers(const EventSubscribers&) = delete;
  EventSubscribers& operator=(const EventSubscribers&) = delete;

  // Queues `record` for every subscriber and sends what the sockets take at once.
  void publish(std::string_view record);
  size_t count() const { return subscribers_.size(); }

 private:
  struct Subscriber {
    UniqueFd fd;
    std::string pending;
    RunLoop::SourceId source = 0;
    bool writing = false;  // the source also waits for room to write
  };
  void accept();
  void queue(int fd, std::string_view framed);
  void flush(int fd);
  void watch(Subscriber& subscriber, int fd);
  void drop(int fd);

  RunLoop& loop_;
  std::filesystem::path address_;
  std::function<std::string()> greeting_;
  UniqueFd listener_;
  RunLoop::SourceId listenerSource_ = 0;
  std::map<int, Subscriber> subscribers_;
};

}  // namespace orvel::icahost
