// The bytes of one local-message exchange on a connected stream socket.
//
// Message: "OM", kind ('R' request, 'N' notification), name length (u32 LE), name, body length
// (u32 LE), body. Answer: status (u8), body length (u32 LE), body.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "orvel/local_messages.h"

namespace orvel::wire {

enum class Kind : char { Request = 'R', Notification = 'N' };
enum class Status : std::uint8_t { Answered = 0, Refused = 1, NotAnswered = 2, Malformed = 3 };

struct Incoming {
  Kind kind;
  LocalMessage message;
};

struct Answer {
  Status status;
  std::string body;
};

// Throws std::invalid_argument when the message is out of bounds.
void checkBounds(const LocalMessage& message);

bool writeMessage(int fd, Kind kind, const LocalMessage& message);
// Nothing when the stream ends early, times out or breaks a bound.
std::optional<Incoming> readMessage(int fd);
bool writeAnswer(int fd, Status status, const std::string& body);
std::optional<Answer> readAnswer(int fd);

void setTimeouts(int fd, std::optional<std::chrono::milliseconds> limit);

}  // namespace orvel::wire
