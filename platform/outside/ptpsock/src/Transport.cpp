#include "Transport.h"

#include "Device.h"
#include "DeviceReporter.h"
#include "DnsSdBrowser.h"
#include "Guarded.h"
#include "HostIdentity.h"
#include "Ptpsock/PtpiStatus.h"
#include "StaticCameraList.h"
#include "WideText.h"

#include <orvel/mutex.h>
#include <cwchar>
#include <memory>
#include <optional>

namespace ptpsock {
namespace {

// How long a listed camera is given to accept the connection of a look.
constexpr int kListedLookTimeoutMs = 2000;

class Transport {
public:
    explicit Transport(const TransportSettings& settings) : settings_(settings) {
        if (auto guid = machineGuid()) {
            me_.guid = *guid;
            guidText_ = wideFromUtf8(ptpip::guidToText(*guid));
        }
        me_.name = hostName();
    }

    struct Handle {
        PtpiTransport base;
        Transport* owner;
    };
    Handle handle{{&kVtbl}, this};

private:
    static Transport* self(PtpiTransport* t) { return reinterpret_cast<Handle*>(t)->owner; }
    static const PtpiTransportVtbl kVtbl;

    // Discovery starts with the first callback: a transport made only to ask
    // for the GUID starts no thread.
    PtpiStatus setDeviceCallback(PtpiDeviceCallback callback, void* context) {
        // The wait for a running callback must not hold the lock.
        if (DeviceReporter* reporter = startDiscovery(callback != nullptr))
            reporter->setCallback(callback, context);
        return PTPS_OK;
    }

    // The reporter, made (with its sources) once a callback is to be set; null when none is
    // running and none is wanted.
    DeviceReporter* startDiscovery(bool wanted) {
        orvel::MutexLock lock(discoveryMutex_);
        if (!reporter_ && !wanted) return nullptr;
        if (!reporter_) {
            // Made whole before it is kept: a watch that cannot start its thread leaves no
            // reporter behind that would never hear of the listed cameras.
            auto reporter = std::make_unique<DeviceReporter>();
            std::vector<ListedCamera> listed;
            listed = readCameraLists(settings_.cameraListFile, settings_.cameraListFolder);
            if (!listed.empty()) {
                CameraLook look = settings_.lookForListed;
                if (!look)
                    look = [](const std::vector<DevicePath>& cameras, const Wake& wake) {
                        return camerasAccepting(cameras, kListedLookTimeoutMs, wake);
                    };
                CameraHeld held = [this](const DevicePath& camera) {
                    return DeviceLock::probe(settings_.lockFolder, settings_.consoleUid, camera.guid) ==
                           PTPS_BUSY;
                };
                watch_ = std::make_unique<ListedCameraWatch>(*reporter, std::move(listed), std::move(look),
                                                             std::move(held), settings_.listedLookMs);
            }
            reporter_ = std::move(reporter);
            if (settings_.browseDnsSd) {
                browser_ = std::make_unique<DnsSdBrowser>(*reporter_);
                if (!browser_->start()) browser_.reset();
            }
        }
        return reporter_.get();
    }

    PtpiStatus createDev(const wchar_t* devicePath, PtpiDev** dev) {
        if (!devicePath || !dev) return PTPS_INVALID_ARG;
        *dev = nullptr;
        auto path = parsePath(devicePath);
        if (!path) return PTPS_DEV_NOT_EXIST;
        if (guidText_.empty()) return PTPS_FAIL;
        DeviceLock lock;
        if (auto s = DeviceLock::acquire(settings_.lockFolder, settings_.consoleUid, path->guid, lock);
            s != PTPS_OK)
            return s;
        return openDevice(*path, me_, settings_.timeouts, std::move(lock), dev, settings_.startThread);
    }

    // Whether the camera could be served now: not held by another process
    // here, and (unless only that is asked) the camera accepts us (Init Command only; then we leave).
    PtpiStatus connectDev(const wchar_t* devicePath, uint32_t flags) {
        if (!devicePath) return PTPS_INVALID_ARG;
        auto path = parsePath(devicePath);
        if (!path) return PTPS_DEV_NOT_EXIST;
        if (guidText_.empty()) return PTPS_FAIL;
        if (auto s = DeviceLock::probe(settings_.lockFolder, settings_.consoleUid, path->guid);
            s != PTPS_OK || (flags & PTPI_CONNECT_HELD_ONLY))
            return s;
        Wake wake;
        Fd cmd;
        uint32_t connection;
        return openCommandConnection(*path, me_, settings_.timeouts, wake, cmd, connection);
    }

    // Reads no further than a path can be long.
    static std::optional<DevicePath> parsePath(const wchar_t* text) {
        return parseDevicePath(utf8FromWide({text, wcsnlen(text, kMaxDevicePath + 1)}));
    }

    PtpiStatus getGuid(const wchar_t** guid) {
        if (!guid) return PTPS_INVALID_ARG;
        if (guidText_.empty()) return PTPS_FAIL;
        *guid = guidText_.c_str();
        return PTPS_OK;
    }

    PtpiStatus release() {
        {
            orvel::MutexLock lock(discoveryMutex_);
            browser_.reset();  // stops its reports before the reporter goes
            watch_.reset();
            reporter_.reset();
        }
        delete this;
        return PTPS_OK;
    }

    const TransportSettings settings_;
    Identity me_;
    std::wstring guidText_;  // empty when the machine has no identifier
    orvel::Mutex discoveryMutex_;
    std::unique_ptr<DeviceReporter> reporter_ ORVEL_GUARDED_BY(discoveryMutex_);
    std::unique_ptr<DnsSdBrowser> browser_ ORVEL_GUARDED_BY(discoveryMutex_);
    std::unique_ptr<ListedCameraWatch> watch_ ORVEL_GUARDED_BY(discoveryMutex_);

    friend struct TransportSlots;
};

// Called by the host: nothing thrown here may leave (see Guarded.h).
struct TransportSlots {
    static PtpiStatus release(PtpiTransport* t) noexcept {
        return guarded([&] { return Transport::self(t)->release(); });
    }
    static PtpiStatus setDeviceCallback(PtpiTransport* t, uint32_t, PtpiDeviceCallback cb,
                                        void* ctx) noexcept {
        return guarded([&] { return Transport::self(t)->setDeviceCallback(cb, ctx); });
    }
    static PtpiStatus createDev(PtpiTransport* t, const wchar_t* path, uint32_t, PtpiDev** dev) noexcept {
        return guarded([&] { return Transport::self(t)->createDev(path, dev); });
    }
    static PtpiStatus getVersion(PtpiTransport*, uint32_t* version) noexcept {
        if (!version) return PTPS_INVALID_ARG;
        *version = kTransportVersion;
        return PTPS_OK;
    }
    static PtpiStatus getGuid(PtpiTransport* t, const wchar_t** guid) noexcept {
        return guarded([&] { return Transport::self(t)->getGuid(guid); });
    }
    static PtpiStatus connectDev(PtpiTransport* t, const wchar_t* path, uint32_t flags) noexcept {
        return guarded([&] { return Transport::self(t)->connectDev(path, flags); });
    }
};

const PtpiTransportVtbl Transport::kVtbl = {nullptr,
                                            &TransportSlots::release,
                                            &TransportSlots::setDeviceCallback,
                                            &TransportSlots::createDev,
                                            nullptr,
                                            &TransportSlots::getVersion,
                                            &TransportSlots::getGuid,
                                            nullptr,
                                            &TransportSlots::connectDev};

}  // namespace

PtpiStatus createTransport(const TransportSettings& settings, PtpiTransport** out) noexcept {
    if (!out) return PTPS_INVALID_ARG;
    *out = nullptr;
    return guarded([&] {
        auto* transport = new Transport(settings);
        *out = &transport->handle.base;
        return PtpiStatus(PTPS_OK);
    });
}

}  // namespace ptpsock
