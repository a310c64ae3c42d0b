// The bundle's one exported entry.
#include <Ptpipstorage/StorageServerPlugin.h>

#include "StoragePlugin.h"

// Passes the host's arguments to CreateEntry, along with Instance, and returns its result
// unchanged; C linkage keeps the name unmangled.
extern "C" __attribute__((visibility("default"))) STSVRPL_RESULT StSvrPlCreatePlugin(
    STSVRPL_PLUGIN** plugin, const STSVRPL_CREATE_INFO* info) noexcept {
    return ovt::COvtStoragePlugin::CreateEntry(ovt::COvtStoragePlugin::Instance, plugin, info);
}
