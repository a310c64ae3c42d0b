// A transfer plug-in that accepts every object and lets it go at once, so the
// benchmark measures the storage server alone. It keeps a second name of each
// file (the benchmark removes them after the run), so that the host's removal
// frees no blocks inside the clock, as on the whole road, where the stored
// file is a second name of the received one. The names go into a folder of
// their own, as the road's go into the camera folder: in the host's folder
// they would make every listing of it longer than the road's.
#include "Ptpipstorage/StorageServerPlugin.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

void Release(STSVRPL_PLUGIN* plugin) { delete plugin; }
uint32_t GetVersion(STSVRPL_PLUGIN*) { return STSVRPL_INTERFACE_VERSION; }

STSVRPL_RESULT QueryObject(STSVRPL_PLUGIN*, const STSVRPL_OBJINFO*, uint8_t* accepted) {
    *accepted = 1;
    return STSVRPL_OK;
}

// The path as UTF-8 (the host's paths are ASCII here: its own folder and file names).
std::string Narrow(const char16_t* path) {
    std::string text;
    for (; path && *path; ++path) text += *path < 0x80 ? char(*path) : '_';
    return text;
}

STSVRPL_RESULT TransferObject(STSVRPL_PLUGIN* plugin, const STSVRPL_OBJINFO* object,
                              const char16_t* tempFilePath, STSVRPL_OBJECT_CALLBACK callback, void* context) {
    const std::string path = Narrow(tempFilePath);
    const std::string folder = path.substr(0, path.rfind('/')) + "/../DiscardPluginKept";
    ::mkdir(folder.c_str(), 0700);  // there already after the first
    ::link(path.c_str(), (folder + path.substr(path.rfind('/'))).c_str());
    callback(plugin, object, tempFilePath, STSVRPL_STORED, context);  // the host deletes its name
    return STSVRPL_OK;
}

void Commit(STSVRPL_PLUGIN* plugin, STSVRPL_COMMIT_CALLBACK callback, void* context) {
    callback(plugin, context);
}

const STSVRPL_PLUGIN_VFT kTable = {Release, GetVersion, QueryObject, TransferObject, Commit};

}  // namespace

extern "C" __attribute__((visibility("default"))) STSVRPL_RESULT StSvrPlCreatePlugin(
    STSVRPL_PLUGIN** plugin, const STSVRPL_CREATE_INFO*) {
    *plugin = new STSVRPL_PLUGIN{&kTable};
    return STSVRPL_OK;
}
