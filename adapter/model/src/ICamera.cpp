/*
 * Asks a camera for its device information through a read command and hands the caller a freshly
 * parsed copy.
 */
#include "Adapter/ICamera.h"

#include "Ptpsock/PtpCodes.h"

namespace lumetra {

bool readDeviceInfoThrough(ICamera& camera, std::unique_ptr<DeviceInfo>& kept) {
    DataReadCommand command(ptpwire::kOpGetDeviceInfo);
    command.setExpectedSize(10240);
    camera.executeReadCommand(command);
    // A failed command leaves the caller's earlier copy alone; data that arrives but does not
    // parse clears it.
    if (!command.succeeded()) return false;
    auto info = std::make_unique<DeviceInfo>();
    if (info->read(command.data(), command.dataSize())) {
        kept = std::move(info);
        return true;
    }
    kept.reset();
    return false;
}

}  // namespace lumetra
