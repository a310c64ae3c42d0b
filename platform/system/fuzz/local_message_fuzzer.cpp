// Feeds arbitrary bytes to the server's reader of local messages.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "local_message_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;  // what one socket buffer holds without a reader
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 0;
  if (write(pair[0], data, size) == static_cast<ssize_t>(size)) {
    shutdown(pair[0], SHUT_WR);
    orvel::wire::readMessage(pair[1]);
  }
  close(pair[0]);
  close(pair[1]);
  return 0;
}
