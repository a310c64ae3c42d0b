// The cameras of the static list are present while they answer at their address: each is looked
// for every few seconds by a TCP connection that is closed at once (no PTP/IP session, so a camera
// serving another initiator is not disturbed). A camera is reported when it first answers and gone
// once it has missed two looks in a row; one that does not answer is logged once, not per look.
// A camera that a process here holds in session is present by that session and not looked at:
// many cameras take one initiator's connections only, and a session ends when its camera goes.
#pragma once

#include "DevicePath.h"
#include "DeviceReporter.h"
#include "Socket.h"
#include "StaticCameraList.h"

#include <functional>
#include <thread>
#include <vector>

namespace ptpsock {

// Which of `cameras` answer now, one flag each in their order; may return early, whatever it
// answers, once `wake` is signalled.
using CameraLook = std::function<std::vector<bool>(const std::vector<DevicePath>& cameras, const Wake& wake)>;

// Whether a process of this computer holds the camera in session now.
using CameraHeld = std::function<bool(const DevicePath& camera)>;

// The look the transport takes: a TCP connection to each camera, all at once, each given
// `timeoutMs` to be accepted.
std::vector<bool> camerasAccepting(const std::vector<DevicePath>& cameras, int timeoutMs, const Wake& wake);

class ListedCameraWatch {
public:
    // Looks at once, then every `intervalMs`, on a thread of its own (a failed thread start throws).
    ListedCameraWatch(DeviceReporter& reporter, std::vector<ListedCamera> cameras, CameraLook look,
                      CameraHeld held, int intervalMs);
    // Stops the looks; reports nothing more.
    ~ListedCameraWatch();
    ListedCameraWatch(const ListedCameraWatch&) = delete;
    ListedCameraWatch& operator=(const ListedCameraWatch&) = delete;

    // Looks missed in a row before a present camera counts as gone.
    static constexpr int kMissesBeforeGone = 2;

private:
    struct Watched {
        ListedCamera camera;
        DevicePath address;
        bool present = false;
        int misses = 0;
        bool saidAbsent = false;  // logged as not answering since it last answered
    };
    void run();
    void follow(Watched& watched, bool answers);

    DeviceReporter& reporter_;
    std::vector<Watched> watched_;  // the watch thread's alone once it runs
    const CameraLook look_;
    const CameraHeld held_;
    const int intervalMs_;
    Wake stop_;
    std::thread thread_;
};

}  // namespace ptpsock
