// The identifier of this machine that per-host preference files are named by.
#pragma once

#include <optional>
#include <string>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace orvel {

// /etc/machine-id (below the paths root) as upper-case 8-4-4-4-12 UUID text; nothing when it is
// missing or not 32 hexadecimal digits.
std::optional<std::string> platformUuid();

// The permanent address of the first Ethernet interface (ARPHRD_ETHER, not loopback, address
// assigned by its hardware) by interface index in /sys/class/net (below the paths root), as 12
// lower-case hexadecimal digits; nothing when there is none or it cannot be read.
std::optional<std::string> primaryEthernetAddress();

// The host identifier of per-host preferences, one rule for every reader and writer: the
// platform UUID, or the primary Ethernet address when the UUID begins "00000000-0000" (a machine
// without a real one). Nothing when the source it needs cannot be read.
struct HostIdentifier {
  std::string text;
  bool fromEthernet = false;
};
std::optional<HostIdentifier> hostIdentifier();

}  // namespace orvel

#pragma GCC visibility pop
