// The NetworkManager connection that a join registers.
#pragma once

#include <NetworkManager.h>

#include "JoinPlan.h"

namespace pomelo {

// A new connection (the caller's reference): named and identified by the network, infrastructure
// mode, IPv4 and IPv6 automatic, and the plan's security.
NMConnection* makeConnection(const JoinPlan& plan);

}  // namespace pomelo
