// Tells the registered device callback which cameras come and go, on a
// thread of its own. Discovery sources report here; the callback never runs
// under a lock that the rest of the transport takes.
#pragma once

#include "Ptpsock/PtpiTransport.h"

#include <orvel/mutex.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <optional>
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

    struct Delivery {
        Report report;
        PtpiDeviceCallback callback;
        void* context;
    };

    void run();
    // Ends the delivery before (if any) and waits for the next; nothing once stopping.
    std::optional<Delivery> takeNext();
    void deliver(PtpiDeviceCallback callback, void* context, const Report& report);

    orvel::Mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Present> present_ ORVEL_GUARDED_BY(mutex_);
    std::deque<Report> queue_ ORVEL_GUARDED_BY(mutex_);
    PtpiDeviceCallback callback_ ORVEL_GUARDED_BY(mutex_) = nullptr;
    void* context_ ORVEL_GUARDED_BY(mutex_) = nullptr;
    bool calling_ ORVEL_GUARDED_BY(mutex_) = false;
    bool stopping_ ORVEL_GUARDED_BY(mutex_) = false;
    std::thread thread_;
};

}  // namespace ptpsock
