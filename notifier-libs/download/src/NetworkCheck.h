// Whether this machine has a network link to use: an interface other than loopback that is up
// and running, whose link is up, and that has an address.
#pragma once

#include <filesystem>
#include <string>

namespace kondra {

// `interfaces` is where the kernel lists interfaces with their link state (/sys/class/net).
// The interface's link is up, or its state is unknown (some drivers never say) with a carrier.
bool LinkIsUp(const std::filesystem::path& interfaces, const std::string& name);

bool IsNetworkLinkActive(const std::filesystem::path& interfaces = "/sys/class/net");

}  // namespace kondra
