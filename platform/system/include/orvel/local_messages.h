// Requests with an answer, and notifications, between the suite's programs on this machine, over
// Unix-domain sockets. The server checks every peer's user id (SO_PEERCRED) before it reads.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/clock.h"
#include "orvel/run_loop.h"

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

struct LocalMessage {
  std::string name;  // 1 to 255 bytes
  std::string body;  // at most 1 MiB
};

struct PeerCredentials {
  pid_t pid = 0;
  uid_t uid = 0;
  gid_t gid = 0;
};

inline constexpr std::size_t maxLocalMessageName = 255;
inline constexpr std::size_t maxLocalMessageBody = 1024 * 1024;

class LocalMessageError : public std::runtime_error {
 public:
  enum class Kind {
    NotListening,  // nobody serves the address
    Refused,       // the server does not accept this process's user
    NotAnswered,   // the server takes no requests
    Broken,        // connection cut, timed out, or a malformed answer
  };
  LocalMessageError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// The socket of a service of the programs running as `owner` (see paths::messageSocketFolder);
// with a pid, that of one process of the service. `service` is a plain name (no '/').
std::filesystem::path localMessageAddress(std::string_view service, uid_t owner,
                                          std::optional<pid_t> pid = std::nullopt);

// Makes the folder of `address` as a server makes it (0700, or 0755 for root) when it is missing,
// for a program that watches the folder before the server comes up.
void makeLocalMessageFolder(const std::filesystem::path& address);

// A server running as `serverUid` takes peers of its own user, root, and those in `alsoAllowed`.
bool peerAllowed(const PeerCredentials& peer, uid_t serverUid, const std::vector<uid_t>& alsoAllowed = {});

// Serves one address on a run loop: each connection carries one request or notification, handled
// on the loop's thread. A request is answered with what the handler returns; a notification is
// acknowledged first and then handed to its handler. The socket file is removed with the server.
class LocalMessageServer {
 public:
  using RequestHandler = std::function<std::string(const LocalMessage&, const PeerCredentials&)>;
  using NotificationHandler = std::function<void(const LocalMessage&, const PeerCredentials&)>;
  struct Handlers {
    RequestHandler request;            // empty: requests are answered "not answered"
    NotificationHandler notification;  // empty: notifications are dropped
  };

  // Makes the socket's folder when missing (0700, or 0755 for root). A socket file left by a server
  // that is gone is replaced; a live server at the address makes this throw std::system_error.
  LocalMessageServer(RunLoop& loop, std::filesystem::path address, Handlers handlers,
                     std::vector<uid_t> alsoAllowed = {});
  ~LocalMessageServer();
  LocalMessageServer(const LocalMessageServer&) = delete;
  LocalMessageServer& operator=(const LocalMessageServer&) = delete;

  const std::filesystem::path& address() const { return address_; }

 private:
  void serveOne();

  RunLoop& loop_;
  std::filesystem::path address_;
  Handlers handlers_;
  std::vector<uid_t> alsoAllowed_;
  int listener_ = -1;
  RunLoop::SourceId source_ = 0;
};

// Sends a request and waits for its answer (without limit unless `timeout` is given).
// Throws LocalMessageError, or std::invalid_argument for a message out of bounds.
std::string sendLocalRequest(const std::filesystem::path& address, const LocalMessage& message,
                             std::optional<Duration> timeout = std::nullopt);

// Delivers a notification and returns once the server has taken it. Throws like sendLocalRequest.
void postLocalNotification(const std::filesystem::path& address, const LocalMessage& message);

}  // namespace orvel

#pragma GCC visibility pop
