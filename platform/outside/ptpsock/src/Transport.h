// The transport object, made from explicit settings: the bundle's entry
// fills them from its installed place, tests fill them themselves.
#pragma once

#include "Device.h"
#include "DeviceLock.h"
#include "ListedCameraWatch.h"
#include "Ptpsock/PtpiTransport.h"
#include "Timeouts.h"

#include <string>

namespace ptpsock {

struct TransportSettings {
    std::string cameraListFile;    // the static camera list; empty: none
    std::string cameraListFolder;  // its drop-in files (StaticCameraList.h); empty: none
    // How often a listed camera is looked for, and how: empty, a TCP connection to each
    // (camerasAccepting, each given 2 s); tests count the looks or answer for the cameras.
    int listedLookMs = 2000;
    CameraLook lookForListed;
    std::string lockFolder;             // where the per-camera lock files live (DeviceLock.h)
    DeviceLock::ConsoleUid consoleUid;  // who besides root may hold a camera's lock
    Timeouts timeouts;
    bool browseDnsSd = true;
    ThreadStarter startThread;  // empty: std::thread (tests put one here that fails)
};

// PTPS_OK with a new transport in `out`.
PtpiStatus createTransport(const TransportSettings& settings, PtpiTransport** out) noexcept;

constexpr uint32_t kTransportVersion = 0x20004;

}  // namespace ptpsock
