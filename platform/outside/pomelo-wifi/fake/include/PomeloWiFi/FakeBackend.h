// PomeloWiFi's fake: a backend that answers from a property list and records each call. Only the
// tests and the wizard's demo link it; the shipped layer knows nothing of it.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "WiFiBackend.h"
#include "orvel/mutex.h"
#include "orvel/stop_flag.h"
#include "orvel/value.h"

namespace pomelo {

// The file (a property list dictionary):
//   Interfaces  array of { name, definedName }                    what the interface list shows
//   Joins       array of { Result, DelayMilliseconds, Refuse }   one per join in turn, the last repeating
//   CallLog     path                                             a line appended per call (never the key)
class FakeBackend final : public WiFiBackend {
public:
    struct Join {
        int result = kWiFiJoinSucceeded;
        std::chrono::milliseconds delay{0};
        bool refuse = false;
    };

    static std::unique_ptr<FakeBackend> load(const std::filesystem::path& file, std::string* error);
    static std::unique_ptr<FakeBackend> fromValue(const orvel::Value& settings, std::string* error);
    ~FakeBackend() override;

    std::vector<WiFiInterfaceInfo> interfaces() override;
    bool startJoin(const std::string& interfaceName, const JoinPlan& plan, JoinDone done) override;

private:
    FakeBackend(std::vector<WiFiInterfaceInfo> interfaces, std::vector<Join> joins,
                std::filesystem::path callLog);
    void record(const std::string& line);

    const std::vector<WiFiInterfaceInfo> interfaces_;
    const std::vector<Join> joins_;
    const std::filesystem::path callLog_;
    orvel::Mutex mutex_;
    orvel::StopFlag stopping_;  // ends the deliveries still waiting out their delay
    std::size_t joinsStarted_ ORVEL_GUARDED_BY(mutex_) = 0;
    std::vector<std::thread> deliveries_ ORVEL_GUARDED_BY(mutex_);
};

}  // namespace pomelo
