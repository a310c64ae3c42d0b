/*
 * Puts messages and answers on a stream socket and reads them back. Writers build the complete
 * byte string before sending it. Readers check tags and lengths as they go and return nullopt at
 * the first short read or broken bound; nothing resynchronises the stream after that, so the
 * connection is of no further use.
 */
#include "local_message_wire.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "orvel/write_all.h"

namespace orvel::wire {
namespace {

// A stream may hand over fewer bytes than asked, so this loops until all have come. End of stream,
// an error or an expired receive timeout gives false; a size of 0 succeeds at once.
bool readExact(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t got = recv(fd, data, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

void appendLength(std::string& out, std::size_t length) {
  // Lowest byte first: 258 is written as 02 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((length >> shift) & 0xff);
}

std::optional<std::uint32_t> readLength(int fd) {
  unsigned char bytes[4];
  if (!readExact(fd, reinterpret_cast<char*>(bytes), sizeof bytes)) return std::nullopt;
  // The top byte is widened before its shift, because 0x80 or more shifted by 24 does not fit a
  // signed int.
  return static_cast<std::uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                    static_cast<std::uint32_t>(bytes[3]) << 24);
}

// A length-prefixed string of at most `limit` bytes.
std::optional<std::string> readString(int fd, std::size_t limit) {
  const auto length = readLength(fd);
  // Checked before the allocation, so four bytes from a peer cannot demand a buffer of up to 4
  // GiB.
  if (!length || *length > limit) return std::nullopt;
  std::string text(*length, '\0');
  if (!readExact(fd, text.data(), text.size())) return std::nullopt;
  return text;
}

}  // namespace

void checkBounds(const LocalMessage& message) {
  if (message.name.empty() || message.name.size() > maxLocalMessageName)
    throw std::invalid_argument("local message name must have 1 to 255 bytes");
  if (message.body.size() > maxLocalMessageBody) throw std::invalid_argument("local message body over 1 MiB");
}

bool writeMessage(int fd, Kind kind, const LocalMessage& message) {
  std::string bytes{'O', 'M', static_cast<char>(kind)};
  appendLength(bytes, message.name.size());
  bytes += message.name;
  appendLength(bytes, message.body.size());
  bytes += message.body;
  return sendAll(fd, bytes);
}

std::optional<Incoming> readMessage(int fd) {
  char head[3];
  if (!readExact(fd, head, sizeof head) || head[0] != 'O' || head[1] != 'M') return std::nullopt;
  if (head[2] != static_cast<char>(Kind::Request) && head[2] != static_cast<char>(Kind::Notification))
    return std::nullopt;
  auto name = readString(fd, maxLocalMessageName);
  if (!name || name->empty()) return std::nullopt;
  auto body = readString(fd, maxLocalMessageBody);
  if (!body) return std::nullopt;
  return Incoming{static_cast<Kind>(head[2]), {std::move(*name), std::move(*body)}};
}

bool writeAnswer(int fd, Status status, const std::string& body) {
  std::string bytes{static_cast<char>(status)};
  appendLength(bytes, body.size());
  bytes += body;
  return sendAll(fd, bytes);
}

std::optional<Answer> readAnswer(int fd) {
  char status;
  // Compared as unsigned: a byte such as 0xFF would be negative as a signed char and slip under
  // the bound.
  if (!readExact(fd, &status, 1) ||
      static_cast<std::uint8_t>(status) > static_cast<std::uint8_t>(Status::Malformed))
    return std::nullopt;
  auto body = readString(fd, maxLocalMessageBody);
  if (!body) return std::nullopt;
  return Answer{static_cast<Status>(status), std::move(*body)};
}

// Without a limit the value stays zero, which means waiting forever. The limit applies to each
// send or receive call, so a whole exchange can take longer.
void setTimeouts(int fd, std::optional<std::chrono::milliseconds> limit) {
  timeval value{};
  if (limit) {
    value.tv_sec = static_cast<time_t>(limit->count() / 1000);
    // 2500 ms becomes 2 s and 500000 µs.
    value.tv_usec = static_cast<suseconds_t>(limit->count() % 1000 * 1000);
    // A limit of 0 ms would read as no timeout at all, so it becomes the shortest one.
    if (value.tv_sec == 0 && value.tv_usec == 0) value.tv_usec = 1;
  }
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
}

}  // namespace orvel::wire
