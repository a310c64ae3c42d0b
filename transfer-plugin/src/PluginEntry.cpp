// The bundle's one exported entry.
#include <Ptpipstorage/StorageServerPlugin.h>

#include "StoragePlugin.h"

extern "C" __attribute__((visibility("default"))) STSVRPL_RESULT StSvrPlCreatePlugin(
    STSVRPL_PLUGIN** plugin, const STSVRPL_CREATE_INFO* info) {
    STSVRPL_PLUGIN* created = ovt::COvtStoragePlugin::Instance().Create(info);
    if (plugin != nullptr) *plugin = created;
    return created != nullptr ? 0 : 1;
}
