// A controller with its real worker thread, driving a simulated adapter among simulated devices;
// the test's thread is the main thread and turns the main run loop while it waits.
#pragma once

#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Adapter/AdapterController.h"
#include "Adapter/ProgramEntry.h"
#include "SimulatedAdapter/SimulatedDevices.h"
#include "orvel/notification_center.h"
#include "orvel/run_loop.h"

namespace lumetra::test {

struct Signal {
    std::string name;
    SignalPayload payload;
};

class ControllerRig {
public:
    explicit ControllerRig(int extrasBefore = 0, int extrasAfter = 0,
                           std::filesystem::path applicationFolder = "/nonexistent")
        : desk(extrasBefore, extrasAfter) {
        setSupportedProductIds({0x0111, sim::kSimulatedProductId});
        AdapterController::Environment environment;
        environment.browser = desk.browser.get();
        environment.center = &center;
        environment.applicationFolder = std::move(applicationFolder);
        controller = std::make_unique<AdapterController>(environment);
        center.addObserver("", controller.get(), [this](const orvel::Notification& n) {
            signals.push_back({n.name, std::any_cast<SignalPayload>(n.userInfo)});
        });
        controller->start();
    }

    ~ControllerRig() {
        controller.reset();
        setSupportedProductIds({});
    }

    // Turns the main run loop until `count` notifications arrived in all.
    ::testing::AssertionResult waitForSignals(size_t count) {
        const bool arrived = orvel::RunLoop::main().runUntil([&] { return signals.size() >= count; },
                                                             std::chrono::seconds(20));
        if (arrived) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "only " << signals.size() << " of " << count << " notifications";
    }

    // Issues one operation and waits for its notification.
    Signal await(const std::function<void()>& issue) {
        const size_t before = signals.size();
        issue();
        EXPECT_TRUE(waitForSignals(before + 1));
        return signals.size() > before ? signals[before] : Signal{};
    }

    // Finds the camera and authenticates with the adapter's password.
    void connect(const std::string& password = "") {
        ASSERT_EQ(await([&] { controller->findCamera(0); }).payload.ok, true);
        ASSERT_EQ(await([&] { controller->authenticate(password); }).payload.ok, true);
    }

    sim::SimulatedAdapter& adapter() { return *desk.adapter; }

    sim::SimulatedDesk desk;
    orvel::NotificationCenter center;
    std::unique_ptr<AdapterController> controller;
    std::vector<Signal> signals;
};

inline SignalPayload ok(bool value) { return {value, {}}; }
inline SignalPayload ok(bool value, int number) { return {value, number}; }

}  // namespace lumetra::test

namespace lumetra {

inline std::ostream& operator<<(std::ostream& out, const SignalPayload& p) {
    out << "[";
    if (p.ok) out << (*p.ok ? "YES" : "NO");
    if (p.value) out << ", " << *p.value;
    return out << "]";
}

}  // namespace lumetra
