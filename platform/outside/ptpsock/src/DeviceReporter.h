// Tells the registered device callback which cameras come and go, on a
// thread of its own. Discovery sources report here; the callback never runs
// under a lock that the rest of the transport takes.
#pragma once

#include "Ptpsock/PtpiTransport.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ptpsock {

struct CameraInfo {
    std::string name;
    std::string deviceId;   // the camera's braced GUID text
    std::string vendorId;   // hexadecimal
    std::string productId;  // hexadecimal
    uint32_t protocolVersion = 0;
    std::vector<std::string> protocols;
};

class DeviceReporter {
public:
    DeviceReporter();
    ~DeviceReporter();

    // Null unregisters. Waits until a callback still running has returned
    // (unless called from within the callback). A new callback hears first of
    // every camera present now.
    void setCallback(PtpiDeviceCallback callback, void* context);

    // A source may report the same camera more than once (several networks);
    // it goes when its last report goes.
    void came(const std::string& path, const CameraInfo& info);
    void went(const std::string& path);

private:
    struct Present {
        CameraInfo info;
        int reports = 0;
    };
    struct Report {
        bool came;
        std::string path;
        CameraInfo info;
    };

    void run();
    void deliver(PtpiDeviceCallback callback, void* context, const Report& report);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Present> present_;
    std::deque<Report> queue_;
    PtpiDeviceCallback callback_ = nullptr;
    void* context_ = nullptr;
    bool calling_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace ptpsock
