/*
 * Exchanges one message and one answer per connection over a Unix stream socket. The server binds
 * a socket file, registers its listener with a RunLoop and serves one connection from start to end
 * in each callback, checking the peer's uid before it reads anything. The client side connects,
 * sends, reads the answer and turns every status but Answered into a LocalMessageError. Handlers
 * run inside the loop's callback, so a slow one delays the callers behind it.
 */
#include "orvel/local_messages.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "local_message_wire.h"
#include "orvel/paths.h"
#include "orvel/unique_fd.h"

namespace orvel {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// How long a server waits for a connected peer to send its message.
constexpr std::chrono::milliseconds peerPatience = 5s;

// A new local stream socket; the descriptor is owned by the caller.
UniqueFd unixSocket() {
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) throw std::system_error(errno, std::system_category(), "socket");
  return fd;
}

sockaddr_un socketAddress(const fs::path& address) {
  sockaddr_un result{};
  result.sun_family = AF_UNIX;
  const std::string& text = address.native();
  // The path must leave room for its terminating zero: with the 108 bytes Linux gives sun_path,
  // 107 is the longest.
  if (text.empty() || text.size() >= sizeof result.sun_path)
    throw std::invalid_argument("socket path must have 1 to " + std::to_string(sizeof result.sun_path - 1) +
                                " bytes");
  std::memcpy(result.sun_path, text.c_str(), text.size() + 1);
  return result;
}

// 0 when connected, else errno.
int connectTo(const UniqueFd& socket, const fs::path& address) {
  const sockaddr_un where = socketAddress(address);
  while (connect(socket.get(), reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

std::optional<PeerCredentials> credentialsOf(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  // The kernel recorded these ids when the peer connected; they do not come from anything the peer
  // sends.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
  return PeerCredentials{credentials.pid, credentials.uid, credentials.gid};
}

wire::Answer exchange(const fs::path& address, wire::Kind kind, const LocalMessage& message,
                      std::optional<Duration> timeout) {
  // Runs before a socket exists, so a message out of bounds never reaches the server.
  wire::checkBounds(message);
  const UniqueFd socket = unixSocket();
  const int error = connectTo(socket, address);
  // ENOENT means there is no socket file, ECONNREFUSED that the file is there but nobody listens
  // on it. Callers see both as NotListening.
  if (error == ENOENT || error == ECONNREFUSED)
    throw LocalMessageError(LocalMessageError::Kind::NotListening, "nobody listens at " + address.string());
  if (error != 0)
    throw LocalMessageError(LocalMessageError::Kind::Broken,
                            "connect " + address.string() + ": " + std::strerror(error));
  // Rounding up keeps the wait from being shorter than asked: 1.2 ms becomes 2 ms.
  if (timeout) wire::setTimeouts(socket.get(), std::chrono::ceil<std::chrono::milliseconds>(*timeout));
  // A refusing server answers without reading, so the answer is read even when writing failed.
  const bool written = wire::writeMessage(socket.get(), kind, message);
  auto answer = wire::readAnswer(socket.get());
  if (!answer) throw LocalMessageError(LocalMessageError::Kind::Broken, "no answer from " + address.string());
  switch (answer->status) {
    case wire::Status::Refused:
      throw LocalMessageError(LocalMessageError::Kind::Refused, address.string() + " refuses this user");
    case wire::Status::NotAnswered:
      throw LocalMessageError(LocalMessageError::Kind::NotAnswered, address.string() + " takes no requests");
    case wire::Status::Malformed:
      throw LocalMessageError(LocalMessageError::Kind::Broken,
                              address.string() + " could not read the message");
    case wire::Status::Answered:
      break;
  }
  if (!written)
    throw LocalMessageError(LocalMessageError::Kind::Broken, "message to " + address.string() + " cut off");
  return std::move(*answer);
}

}  // namespace

// Service "agent" with pid 42 gives "agent.42.sock" in the owner's folder. Slashes, "." and ".."
// are refused so that the name cannot lead out of that folder.
fs::path localMessageAddress(std::string_view service, uid_t owner, std::optional<pid_t> pid) {
  if (service.empty() || service == "." || service == ".." || service.find('/') != std::string_view::npos ||
      service.find('\0') != std::string_view::npos)
    throw std::invalid_argument("service name must be a plain file name");
  std::string name(service);
  if (pid) name += "." + std::to_string(*pid);
  return paths::messageSocketFolder(owner) / (name + ".sock");
}

// The server's own user and root pass even when the extra list is empty.
bool peerAllowed(const PeerCredentials& peer, uid_t serverUid, const std::vector<uid_t>& alsoAllowed) {
  return peer.uid == serverUid || peer.uid == 0 ||
         std::find(alsoAllowed.begin(), alsoAllowed.end(), peer.uid) != alsoAllowed.end();
}

LocalMessageServer::LocalMessageServer(RunLoop& loop, fs::path address, Handlers handlers,
                                       std::vector<uid_t> alsoAllowed)
    : loop_(loop),
      address_(std::move(address)),
      handlers_(std::move(handlers)),
      alsoAllowed_(std::move(alsoAllowed)) {
  // Comes first because it throws on a path that is too long, before a folder or socket has been
  // made.
  const sockaddr_un where = socketAddress(address_);
  makeLocalMessageFolder(address_);
  UniqueFd listener = unixSocket();
  if (bind(listener.get(), reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
    if (errno != EADDRINUSE)
      throw std::system_error(errno, std::system_category(), "bind " + address_.string());
    // The file exists, so a connection attempt tells a running server from a leftover. Only
    // ECONNREFUSED allows the file to be removed; any other outcome, a successful connect
    // included, leaves it alone and fails the constructor.
    const UniqueFd probe = unixSocket();
    if (connectTo(probe, address_) != ECONNREFUSED)
      throw std::system_error(EADDRINUSE, std::system_category(),
                              "a server already listens at " + address_.string());
    unlink(address_.c_str());  // left by a server that is gone
    if (bind(listener.get(), reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0)
      throw std::system_error(errno, std::system_category(), "bind " + address_.string());
  }
  // Who may talk is decided by the peer check, not by the file's mode.
  chmod(address_.c_str(), 0666);
  if (listen(listener.get(), 16) != 0) {
    // Saved because unlink may overwrite errno. The file is removed here since the destructor will
    // not run after the throw.
    const int error = errno;
    unlink(address_.c_str());
    throw std::system_error(error, std::system_category(), "listen " + address_.string());
  }
  // From here on the descriptor belongs to the object, and the destructor closes it.
  listener_ = listener.release();
  // The callback keeps a pointer to this object, which must therefore stay at its address while
  // the source is registered.
  source_ = loop_.addFdSource(listener_, POLLIN, [this](short) { serveOne(); });
}

LocalMessageServer::~LocalMessageServer() {
  // The source goes first, so that the loop is not left with a closed descriptor or a callback
  // into a destroyed object.
  loop_.removeFdSource(source_);
  unlink(address_.c_str());
  close(listener_);
}

void LocalMessageServer::serveOne() {
  const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  const UniqueFd connection(fd);
  // Blocking from here on, with a bound, so a silent peer cannot hold the loop for long.
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  wire::setTimeouts(fd, peerPatience);
  const auto peer = credentialsOf(fd);
  // Decided before a byte of the message is read, so a refused peer cannot make the server wait
  // for one.
  if (!peer || !peerAllowed(*peer, geteuid(), alsoAllowed_)) {
    wire::writeAnswer(fd, wire::Status::Refused, {});
    return;
  }
  auto incoming = wire::readMessage(fd);
  // A stream that ends early, a timeout, a wrong tag and a broken bound all end up here and get
  // the same answer.
  if (!incoming) {
    wire::writeAnswer(fd, wire::Status::Malformed, {});
    return;
  }
  if (incoming->kind == wire::Kind::Notification) {
    // Answered before the handler runs: the sender learns that the message arrived, and does not
    // wait for the handler's work.
    wire::writeAnswer(fd, wire::Status::Answered, {});
    if (handlers_.notification) handlers_.notification(incoming->message, *peer);
    return;
  }
  if (!handlers_.request) {
    wire::writeAnswer(fd, wire::Status::NotAnswered, {});
    return;
  }
  const std::string answer = handlers_.request(incoming->message, *peer);
  // The client's readAnswer rejects a body over this limit and would report a broken exchange, so
  // a definite status goes out instead.
  if (answer.size() > maxLocalMessageBody) {
    wire::writeAnswer(fd, wire::Status::NotAnswered, {});  // never a cut answer
    return;
  }
  wire::writeAnswer(fd, wire::Status::Answered, answer);
}

std::string sendLocalRequest(const fs::path& address, const LocalMessage& message,
                             std::optional<Duration> timeout) {
  return exchange(address, wire::Kind::Request, message, timeout).body;
}

// Waits without a time limit for the server to confirm receipt, and throws the same errors as a
// request.
void postLocalNotification(const fs::path& address, const LocalMessage& message) {
  exchange(address, wire::Kind::Notification, message, std::nullopt);
}

void makeLocalMessageFolder(const fs::path& address) {
  const fs::path folder = address.parent_path();
  // A folder that already exists keeps its mode.
  if (fs::exists(folder)) return;
  fs::create_directories(folder);
  // Set explicitly because the umask applies to create_directories. Under root other users must be
  // able to reach the sockets inside; otherwise the folder is for its owner alone.
  chmod(folder.c_str(), geteuid() == 0 ? 0755 : 0700);
}

}  // namespace orvel
