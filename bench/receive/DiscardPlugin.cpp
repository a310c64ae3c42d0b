// A transfer plug-in that accepts every object and lets it go at once, so the
// benchmark measures the storage server alone.
#include "Ptpipstorage/StorageServerPlugin.h"

namespace {

void Release(STSVRPL_PLUGIN* plugin) { delete plugin; }
uint32_t GetVersion(STSVRPL_PLUGIN*) { return STSVRPL_INTERFACE_VERSION; }

STSVRPL_RESULT QueryObject(STSVRPL_PLUGIN*, const STSVRPL_OBJINFO*, uint8_t* accepted) {
    *accepted = 1;
    return 0;
}

STSVRPL_RESULT TransferObject(STSVRPL_PLUGIN* plugin, const STSVRPL_OBJINFO* object,
                              const char16_t* tempFilePath, STSVRPL_OBJECT_CALLBACK callback, void* context) {
    callback(plugin, object, tempFilePath, 0, context);  // the host deletes the file
    return 0;
}

void Commit(STSVRPL_PLUGIN* plugin, STSVRPL_COMMIT_CALLBACK callback, void* context) {
    callback(plugin, context);
}

const STSVRPL_PLUGIN_VFT kTable = {Release, GetVersion, QueryObject, TransferObject, Commit};

}  // namespace

extern "C" __attribute__((visibility("default"))) STSVRPL_RESULT StSvrPlCreatePlugin(
    STSVRPL_PLUGIN** plugin, const STSVRPL_CREATE_INFO*) {
    *plugin = new STSVRPL_PLUGIN{&kTable};
    return 0;
}
