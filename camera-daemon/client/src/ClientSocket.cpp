/*
 * Carries one request and its reply over a blocking TCP connection to the loopback daemon. The
 * order is construct, Connect, SendAll, ReadFull, all on the one descriptor, and a failure shows
 * only as false.
 */
#include "ClientSocket.h"

#include "Nimbrel/NimbrelConfig.h"
#include "Nimbrel/NimbrelWire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

namespace nimbrel {

namespace {
// A daemon that stops answering must not hang its client for ever.
constexpr int kReplyTimeoutSeconds = 10;
}  // namespace

ClientSocket::ClientSocket() : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (m_fd) {
        timeval timeout{kReplyTimeoutSeconds, 0};
        // The limit holds for each blocking call, so a reply arriving in pieces may take longer
        // than 10 seconds in total.
        setsockopt(m_fd.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        setsockopt(m_fd.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    }
}

bool ClientSocket::Connect() {
    int port = NimbrelConfiguration().port;
    // Checked before the cast to 16 bits, which would turn 65537 into port 1.
    if (port <= 0 || port > 65535) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int rc;
    do {
        rc = connect(m_fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool ClientSocket::SendAll(const std::vector<uint8_t>& bytes) {
    return SendAllBytes(m_fd.get(), bytes.data(), bytes.size());
}

bool ClientSocket::ReadFull(void* buffer, size_t size) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < size) {
        ssize_t n = recv(m_fd.get(), bytes + done, size - done, 0);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the peer closed early; a timeout gives -1. Either way the buffer may be
        // partly filled.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The timeouts stay set on the descriptor handed over.
int ClientSocket::Release() { return m_fd.release(); }

}  // namespace nimbrel
