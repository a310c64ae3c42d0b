// Who is at the other end of a TCP connection on the loopback interface.
#pragma once

#include <sys/types.h>

namespace nimbrel {

// Looks the peer's socket up through the kernel's socket diagnostics
// (NETLINK_SOCK_DIAG) by the connection's addresses and ports and gives the
// uid that owns it. False when the peer cannot be found (it may have gone).
bool LookupLoopbackPeerUid(int connectedFd, uid_t& uid);

}  // namespace nimbrel
