// A module with its callbacks installed in the host (no loop running: the host acts at once), a
// fake camera as the transport and a test root, so that nothing of the real home is read.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>

#include "CPTPHandler.h"
#include "FakeCamera.h"
#include "ICAHost/device_host.h"
#include "ModuleCallbacks.h"
#include "TempFolder.h"
#include "orvel/paths.h"

namespace kavrel::test {

inline bool g_haveStartedDevice = true;

inline int StartedDevice(wchar_t** path) {
    if (!g_haveStartedDevice) return -8;
    const wchar_t text[] = L"ptpip://127.0.0.1:15740/{6B2C4A10-8E31-4F5B-9C2D-0A1B2C3D4E5F}";
    *path = static_cast<wchar_t*>(std::malloc(sizeof text));
    std::wmemcpy(*path, text, sizeof text / sizeof(wchar_t));
    return 0;
}

inline uint32_t FixedClock() { return 1000; }

class ModuleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        orvel::paths::setRoot(root.path());
        gTransport = camera.Transport();
        gGetStartedDevice = StartedDevice;
        gClockSeconds = FixedClock;
        g_haveStartedDevice = true;
        InstallCallbacks();
        host().clearQuitRequest();
    }
    void TearDown() override {
        host().closeAll();
        while (!gLocationList.Empty())
            removeUsbLocation(L"ptpip://127.0.0.1:15740/{6B2C4A10-8E31-4F5B-9C2D-0A1B2C3D4E5F}");
        gTransport = nullptr;
        orvel::paths::setRoot({});
    }
    static orvel::icahost::DeviceHost& host() { return orvel::icahost::moduleHost(); }

    // Opens the camera at location 1 and answers its device object.
    const ICAObjectInfo* OpenCamera() {
        host().registerLocation(1);
        if (host().openLocation(1) != kICANoError) return nullptr;
        return host().child(0, 0, nullptr);
    }
    // The child at `index` of `parent`, asserting it exists.
    const ICAObjectInfo* Child(const ICAObjectInfo* parent, uint32_t index) {
        ICAError error = 0;
        const ICAObjectInfo* info = host().child(parent->icaObject, index, &error);
        EXPECT_TRUE(info) << "error " << error;
        return info;
    }

    orvel::test::TempFolder root;
    FakeCamera camera;
};

}  // namespace kavrel::test
