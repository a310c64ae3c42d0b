// Throughput of storing received objects: the real plug-in (stamp, naming and
// copy into the camera folder) beside a null plug-in that hands every file
// straight back, through the same function-table calls a storage server makes.
// Prints objects per second and MiB per second for each.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <orvel/paths.h>
#include <orvel/run_loop.h>

#include "StoragePlugin.h"
#include "TextConversion.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kObjects = 200;

// The null plug-in: accepts everything and reports each file done at once.
void NullRelease(STSVRPL_PLUGIN*) {}
uint32_t NullVersion(STSVRPL_PLUGIN*) { return 2; }
int32_t NullQuery(STSVRPL_PLUGIN*, const STSVRPL_OBJINFO*, uint8_t* accepted) {
    *accepted = 1;
    return 0;
}
int32_t NullTransfer(STSVRPL_PLUGIN* plugin, const STSVRPL_OBJINFO* object, const char16_t* path,
                     STSVRPL_OBJECT_CALLBACK callback, void* context) {
    callback(plugin, object, path, 0, context);
    return 0;
}
void NullCommit(STSVRPL_PLUGIN* plugin, STSVRPL_COMMIT_CALLBACK callback, void* context) {
    callback(plugin, context);
}
const STSVRPL_PLUGIN_VFT kNullTable = {NullRelease, NullVersion, NullQuery, NullTransfer, NullCommit};

struct Run {
    bool committed = false;
};

void ObjectDone(STSVRPL_PLUGIN*, const STSVRPL_OBJINFO*, const char16_t* path, uint32_t, void*) {
    fs::remove(ovt::Utf16ToUtf8(path, 4095));
}
void CommitDone(STSVRPL_PLUGIN*, void* context) {
    static_cast<Run*>(context)->committed = true;
}

// Hands kObjects copies of the sample to the plug-in as a storage server
// would, and turns this thread's run loop until the commit's completion has run there.
double Measure(STSVRPL_PLUGIN* plugin, const fs::path& sample, const fs::path& received) {
    std::vector<std::u16string> objectPaths, tempPaths;
    for (int i = 0; i < kObjects; ++i) {
        objectPaths.push_back(ovt::Utf8ToUtf16("/DCIM/100ABCDE/DSC_" + std::to_string(1000 + i) + ".JPG"));
        const fs::path temp = received / ("object" + std::to_string(i) + ".tmp");
        fs::copy_file(sample, temp, fs::copy_options::overwrite_existing);
        tempPaths.push_back(ovt::Utf8ToUtf16(temp.string()));
    }
    Run run;
    const auto start = Clock::now();
    for (int i = 0; i < kObjects; ++i) {
        const STSVRPL_OBJINFO object{objectPaths[i].c_str(), u"20140523T142501",
                                     static_cast<uint32_t>(fs::file_size(sample))};
        uint8_t accepted = 0;
        plugin->vft->QueryObject(plugin, &object, &accepted);
        plugin->vft->TransferObject(plugin, &object, tempPaths[i].c_str(), ObjectDone, &run);
    }
    plugin->vft->Commit(plugin, CommitDone, &run);
    while (!run.committed) orvel::RunLoop::current().runOnce(std::chrono::milliseconds(100));
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void Print(const char* name, double seconds, uint64_t bytes) {
    std::printf("%-28s %8.1f objects/s %8.2f MiB/s\n", name, kObjects / seconds,
                kObjects * static_cast<double>(bytes) / seconds / 1048576.0);
}

}  // namespace

int main() {
    char pattern[] = "/tmp/ovt-bench-XXXXXX";
    const fs::path root = mkdtemp(pattern);
    orvel::paths::setRoot(root);
    const fs::path received = root / "received";
    fs::create_directories(received);
    const fs::path sample = fs::path(ORVEL_SOURCE_DIR) / "transfer-plugin/samples/DSC_0001.JPG";
    const uint64_t bytes = fs::file_size(sample);

    STSVRPL_PLUGIN nullPlugin{&kNullTable};
    Print("null plug-in", Measure(&nullPlugin, sample, received), bytes);

    ovt::PluginEnvironment environment = ovt::PluginEnvironment::System();
    environment.consoleUser = [] { return std::optional<orvel::UserAccount>(); };
    const auto home = orvel::paths::userFolders(getuid());
    fs::create_directories(home->pictures);
    ovt::COvtStoragePlugin core(environment);
    const STSVRPL_CREATE_INFO info{u"Orvel D7", u"BENCH"};
    STSVRPL_PLUGIN* plugin = core.Create(&info);
    Print("OvtTarrow3 (stamp + store)", Measure(plugin, sample, received), bytes);
    plugin->vft->Release(plugin);

    orvel::paths::setRoot({});
    fs::remove_all(root);
    return 0;
}
