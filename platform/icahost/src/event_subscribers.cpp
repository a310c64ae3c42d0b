/*
 * Serves a Unix stream socket that pushes event records to connected subscribers. A new subscriber
 * first gets the greeting, then each published record, framed with its length. Output waits in a
 * per-subscriber buffer that is sent as far as the socket takes it, and the run loop is asked for
 * writability only while some is left. Subscribers are looked up by descriptor at each step,
 * because a send can drop one in the middle of an operation.
 */
#include "ICAHost/event_subscribers.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "orvel/local_messages.h"

namespace orvel::icahost {
namespace {

// Reads errno, so it must directly follow the failed call, or errno must be set first as below.
[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

sockaddr_un addressOf(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Equality is refused as well, since the path needs one byte for its terminator, which the
  // zeroed structure supplies.
  if (path.native().size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    fail("event socket");
  }
  std::memcpy(address.sun_path, path.c_str(), path.native().size());
  return address;
}

// Whether a live server answers at `address`.
bool served(const sockaddr_un& address) {
  UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  return probe && ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

std::string frameRecord(std::string_view record) {
  std::string framed;
  const uint32_t length = uint32_t(record.size());
  // Writes the length in four bytes, lowest first: 300 becomes 2C 01 00 00.
  for (int i = 0; i < 4; ++i) framed.push_back(char(length >> (8 * i)));
  framed += record;
  return framed;
}

EventSubscribers::EventSubscribers(RunLoop& loop, std::filesystem::path address,
                                   std::function<std::string()> greeting)
    : loop_(loop), address_(std::move(address)), greeting_(std::move(greeting)) {
  const sockaddr_un where = addressOf(address_);
  // Must come before the unlink. bind fails on an existing path, so a leftover file has to go, but
  // removing one that a live server uses would cut it off from new clients.
  if (served(where)) {
    errno = EADDRINUSE;
    fail("event socket");
  }
  ::unlink(address_.c_str());
  // Non-blocking, since accept() loops until no connection is waiting and would otherwise stall
  // the run loop.
  listener_ = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!listener_ || ::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 ||
      ::listen(listener_.get(), 8) != 0)
    fail("event socket");
  listenerSource_ = loop_.addFdSource(listener_.get(), POLLIN, [this](short) { accept(); });
}

EventSubscribers::~EventSubscribers() {
  while (!subscribers_.empty()) drop(subscribers_.begin()->first);
  loop_.removeFdSource(listenerSource_);
  ::unlink(address_.c_str());
}

void EventSubscribers::accept() {
  for (;;) {
    UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd) return;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        !peerAllowed({peer.pid, peer.uid, peer.gid}, ::geteuid()))
      continue;  // closed unanswered
    // Taken before the move below empties `fd`.
    const int number = fd.get();
    Subscriber& subscriber = subscribers_[number];
    subscriber.fd = std::move(fd);
    watch(subscriber, number);
    // Queued after watch() because flush may need to register again for writing. The subscriber
    // may already be dropped when this returns, so the reference is not used afterwards.
    queue(number, frameRecord(greeting_ ? greeting_() : std::string()));
  }
}

// Replaces the loop source, with POLLOUT only while output waits; asking for it constantly would
// wake the loop whenever the socket has space. The callback holds the descriptor, not the
// reference.
void EventSubscribers::watch(Subscriber& subscriber, int fd) {
  if (subscriber.source) loop_.removeFdSource(subscriber.source);
  subscriber.writing = !subscriber.pending.empty();
  subscriber.source =
      loop_.addFdSource(fd, short(POLLIN | (subscriber.writing ? POLLOUT : 0)), [this, fd](short events) {
        if (events & (POLLIN | POLLHUP | POLLERR)) {
          // A subscriber sends nothing: anything readable is its end (or a protocol breach).
          char byte;
          if (::recv(fd, &byte, 1, MSG_DONTWAIT) != -1 || (errno != EAGAIN && errno != EINTR))
            return drop(fd);
        }
        if (events & POLLOUT) flush(fd);
      });
}

void EventSubscribers::publish(std::string_view record) {
  const std::string framed = frameRecord(record);
  // A copy of the keys, because queue() may drop a subscriber and erase it from the map being
  // walked.
  std::vector<int> all;
  for (const auto& [fd, subscriber] : subscribers_) all.push_back(fd);
  for (int fd : all) queue(fd, framed);
}

void EventSubscribers::queue(int fd, std::string_view framed) {
  auto it = subscribers_.find(fd);
  if (it == subscribers_.end()) return;
  // A subscriber that reads too slowly is disconnected instead of letting its backlog grow or
  // skipping a record.
  if (it->second.pending.size() + framed.size() > maxQueuedBytes) return drop(fd);
  it->second.pending += framed;
  flush(fd);
}

void EventSubscribers::flush(int fd) {
  auto it = subscribers_.find(fd);
  if (it == subscribers_.end()) return;
  Subscriber& subscriber = it->second;
  while (!subscriber.pending.empty()) {
    const ssize_t sent =
        ::send(fd, subscriber.pending.data(), subscriber.pending.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno == EAGAIN) break;
    if (sent <= 0) return drop(fd);
    subscriber.pending.erase(0, size_t(sent));
  }
  // Registers again only when the need for POLLOUT has changed, either because output was left
  // over or because the backlog is now gone.
  if (subscriber.writing != !subscriber.pending.empty()) watch(subscriber, fd);
}

void EventSubscribers::drop(int fd) {
  auto it = subscribers_.find(fd);
  if (it == subscribers_.end()) return;
  // The source goes first, since erasing the entry closes the descriptor and the number could then
  // be reused.
  if (it->second.source) loop_.removeFdSource(it->second.source);
  subscribers_.erase(it);
}

}  // namespace orvel::icahost
