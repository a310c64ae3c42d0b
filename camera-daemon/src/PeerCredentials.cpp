/*
 * Asks the kernel which uid owns the other end of an IPv4 TCP connection on this machine. The
 * connection's two addresses, swapped to the peer's point of view, form one netlink request, and
 * one received reply is checked against them. The caller's uid is written only after that check
 * succeeds.
 */
#include "PeerCredentials.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include <orvel/unique_fd.h>

namespace nimbrel {

bool LookupLoopbackPeerUid(int connectedFd, uid_t& uid) {
    sockaddr_in local{}, peer{};
    socklen_t localSize = sizeof local, peerSize = sizeof peer;
    if (getsockname(connectedFd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
        getpeername(connectedFd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 ||
        local.sin_family != AF_INET || peer.sin_family != AF_INET)
        return false;

    const orvel::UniqueFd netlink(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (netlink.get() < 0) return false;
    // Bounds the wait for the reply to two seconds; recv then fails and the lookup returns false.
    timeval timeout{2, 0};
    setsockopt(netlink.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // Without NLM_F_DUMP this asks for the one socket with the given addresses, not for a list.
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = 1;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    // The peer's own socket: its source is our peer, its destination is us.
    message.request.id.idiag_sport = peer.sin_port;
    // Ports and addresses are in network byte order in both structures, so they are copied without
    // conversion.
    message.request.id.idiag_dport = local.sin_port;
    message.request.id.idiag_src[0] = peer.sin_addr.s_addr;
    message.request.id.idiag_dst[0] = local.sin_addr.s_addr;
    message.request.id.idiag_if = 0;
    // No cookie is known for the peer's socket, so the kernel is told not to compare one.
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(netlink.get(), &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) < 0)
        return false;

    // The message headers are read in place, so the buffer needs their alignment.
    alignas(nlmsghdr) char buffer[8192];
    ssize_t got = recv(netlink.get(), buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, static_cast<size_t>(got));
         header = NLMSG_NEXT(header, got)) {
        // A failed lookup comes back as a message of another type, such as NLMSG_ERROR.
        if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
            header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            return false;
        auto* reply = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
        // The reply has to describe exactly the socket asked for; a listening socket on the same
        // port, for instance, has no such destination.
        if (reply->id.idiag_sport != peer.sin_port || reply->id.idiag_dport != local.sin_port ||
            reply->id.idiag_src[0] != peer.sin_addr.s_addr || reply->id.idiag_dst[0] != local.sin_addr.s_addr)
            return false;
        uid = reply->idiag_uid;
        return true;
    }
    return false;
}

}  // namespace nimbrel
