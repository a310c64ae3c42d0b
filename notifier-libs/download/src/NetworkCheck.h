// Whether this machine has a network link to use: an interface other than loopback that is up
// and running, whose link is up, and that has an address.
#pragma once

#include <filesystem>

namespace kondra {

// `interfaces` is where the kernel lists interfaces with their link state (/sys/class/net).
bool IsNetworkLinkActive(const std::filesystem::path& interfaces = "/sys/class/net");

}  // namespace kondra
