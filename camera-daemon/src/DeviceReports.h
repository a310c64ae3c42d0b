// The transport's report that a device came or went: the paired-device list
// learns of it, every notice subscriber hears of it, and the device manager
// acts on it.
#pragma once

#include "DeviceManager.h"
#include "HandlerMatcher.h"
#include "PairedList.h"
#include "Ptpsock/PtpiTransport.h"

#include <functional>
#include <string>

namespace nimbrel {

class DeviceReports {
public:
    DeviceReports(const HandlerSettings& handlers, PairedList& list, std::function<void()> notify,
                  CDeviceManager& manager);

    void OnDeviceChange(const std::wstring& devicePath, const PtpiDeviceDesc* record);

private:
    const HandlerSettings& m_handlers;
    PairedList& m_list;
    std::function<void()> m_notify;
    CDeviceManager& m_manager;
};

}  // namespace nimbrel
