// One open camera: the PtpiDev object over a PTP/IP session.
#pragma once

#include "DeviceLock.h"
#include "Handshake.h"

#include <functional>
#include <thread>

namespace ptpsock {

// Starts a thread that runs the given work; empty means std::thread.
using ThreadStarter = std::function<std::thread(std::function<void()>)>;

// Connects both channels and hands out a device that holds `lock` until it
// is released. Throws what starting the device's event thread throws.
PtpiStatus openDevice(const DevicePath& path, const Identity& me, const Timeouts& timeouts, DeviceLock&& lock,
                      PtpiDev** out, const ThreadStarter& startThread = {});

}  // namespace ptpsock
