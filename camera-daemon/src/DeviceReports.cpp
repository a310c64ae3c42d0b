/*
 * Turns one plug or unplug report into three steps in a fixed order: the paired-device list is
 * updated, the notice callback runs, and the device manager gets the same path and record.
 * FindHandler decides only whether a plugged camera enters the list; the callback and the manager
 * are reached for ignored cameras too.
 */
#include "DeviceReports.h"

#include "DaemonLog.h"
#include "DeviceIdentity.h"

#include <cwchar>

namespace nimbrel {

// Settings, list and manager are held by reference and must outlive this object; notify is called
// unchecked, so it must hold a callable.
DeviceReports::DeviceReports(const HandlerSettings& handlers, PairedList& list, std::function<void()> notify,
                             CDeviceManager& manager)
    : m_handlers(handlers), m_list(list), m_notify(std::move(notify)), m_manager(manager) {}

void DeviceReports::OnDeviceChange(const std::wstring& devicePath, const PtpiDeviceDesc* record) {
    DeviceRecordFields fields = ReadDeviceRecord(record);
    uint32_t vendor = static_cast<uint32_t>(std::wcstoul(fields.vendorId.c_str(), nullptr, 16));
    uint32_t product = static_cast<uint32_t>(std::wcstoul(fields.productId.c_str(), nullptr, 16));
    InfoLog("Nimbrel: Device plugged/unplugged ----------------------------------------");
    std::string command;
    bool acknowledged = FindHandler(m_handlers, vendor, product, fields.version, fields.protocols, command);
    PairedFields sent;
    if (fields.hasName) sent.friendlyName = fields.friendlyName;
    sent.devicePath = devicePath;
    if (fields.hasVendor) sent.vendorId = fields.vendorId;
    if (fields.hasProduct) sent.productId = fields.productId;
    std::wstring listId = RawDeviceId(devicePath, record);
    InfoLog("Nimbrel: %s: %s, vid = %08x, pid = %08x, ver = %08x %s", fields.came ? "plugged" : "unplugged",
            orvel::escapedForLog(fields.friendlyName).c_str(), vendor, product, fields.version,
            acknowledged ? "[ACK]" : "[IGNORED]");
    // A camera this daemon does not serve never enters the list.
    if (!fields.came)
        m_list.SendEvent(listId, sent, evUnplugged);
    else if (acknowledged)
        m_list.SendEvent(listId, sent, evPlugged);
    // Runs after the list event, so a subscriber that reads the list finds the new state.
    m_notify();
    if (fields.came)
        m_manager.OnPlugged(devicePath, record);
    else
        m_manager.OnUnplugged(devicePath, record);
}

}  // namespace nimbrel
