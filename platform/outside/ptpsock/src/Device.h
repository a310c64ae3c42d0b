// One open camera: the PtpiDev object over a PTP/IP session.
#pragma once

#include "DeviceLock.h"
#include "Handshake.h"

namespace ptpsock {

// Connects both channels and hands out a device that holds `lock` until it
// is released.
PtpiStatus openDevice(const DevicePath& path, const Identity& me, const Timeouts& timeouts,
                      DeviceLock&& lock, PtpiDev** out);

}  // namespace ptpsock
