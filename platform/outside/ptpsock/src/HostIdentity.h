// This computer's identity as the transport presents it to cameras.
#pragma once

#include "Ptpsock/PtpipPacket.h"

#include <optional>
#include <string>

namespace ptpsock {

// Derived from the machine id (/etc/machine-id) by a keyed hash, so that the
// raw machine id never leaves the computer; the same for every user and for
// root, stable across runs. Reads a local file only. Nothing when the machine
// has no machine id.
std::optional<ptpip::Guid> machineGuid();

// The host name, for Init Command Request.
std::string hostName();

}  // namespace ptpsock
