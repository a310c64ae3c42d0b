// Throughput of storing received objects: the real plug-in (stamp, naming and
// copy into the camera folder) beside a null plug-in that hands every file
// straight back, through the same function-table calls a storage server makes.
// Prints objects per second and MiB per second for each. Then the peak memory
// (resident set) of a host process that stores one 1 GiB JPEG and one 1 GiB
// TIFF through the real plug-in, each in a process of its own; the pictures
// are made in a temporary folder and removed (not with --short). Prints
// `store stamp and store / null plug-in: R` (at most 1: the null plug-in does nothing).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <Meridor/IPeltaLoad.h>
#include <orvel/paths.h>
#include <orvel/run_loop.h>

#include "FileText.h"
#include "StoragePlugin.h"
#include "TempFolder.h"
#include "TextConversion.h"

using orvel::test::fileText;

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
void CommitDone(STSVRPL_PLUGIN*, void* context) { static_cast<Run*>(context)->committed = true; }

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

constexpr uint64_t kLargeSize = 1ull << 30;
constexpr std::size_t kWriteChunk = 1 << 20;

// Appends `size` bytes of a pattern (never 0xFF, so no JPEG marker appears).
void AppendFiller(std::ofstream& out, uint64_t size) {
    std::string chunk(kWriteChunk, '\0');
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i % 251);
    while (size > 0) {
        const auto now = static_cast<std::size_t>(std::min<uint64_t>(size, chunk.size()));
        out.write(chunk.data(), static_cast<std::streamsize>(now));
        size -= now;
    }
}

// The sample JPEG (Exif, IPTC and XMP before its image data) with about 1 GiB
// of image data before its end marker.
void MakeLargeJpeg(const fs::path& path, const fs::path& sample) {
    const std::string bytes = fileText(sample);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size() - 2));
    AppendFiller(out, kLargeSize - bytes.size());
    out.write("\xFF\xD9", 2);
}

void Put16(std::string& out, uint16_t v) { out.append({char(v & 0xFF), char(v >> 8)}); }
void Put32(std::string& out, uint32_t v) {
    out.append({char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)});
}

// An uncompressed RGB TIFF of about 1 GiB in strips of 64 rows, its first IFD
// (with DateTime and Software) before the image data.
void MakeLargeTiff(const fs::path& path) {
    constexpr uint32_t width = 8192, rowBytes = width * 3, rowsPerStrip = 64;
    constexpr uint32_t height = static_cast<uint32_t>(kLargeSize / rowBytes);
    constexpr uint32_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    const char dateTime[20] = "2014:05:23 14:25:01";
    const char software[21] = "Camera firmware 1.00";
    constexpr uint16_t entries = 11;
    const uint32_t ifdSize = 2 + 12 * entries + 4;
    const uint32_t bitsAt = 8 + ifdSize, dateAt = bitsAt + 6, softwareAt = dateAt + 20;
    const uint32_t offsetsAt = softwareAt + 22, countsAt = offsetsAt + 4 * strips,
                   dataAt = countsAt + 4 * strips;
    std::string head = "II*";
    head += '\0';
    Put32(head, 8);
    Put16(head, entries);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        Put16(head, tag);
        Put16(head, type);
        Put32(head, count);
        Put32(head, value);
    };
    entry(256, 4, 1, width);
    entry(257, 4, 1, height);
    entry(258, 3, 3, bitsAt);
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 2);
    entry(273, 4, strips, offsetsAt);
    entry(277, 3, 1, 3);
    entry(278, 4, 1, rowsPerStrip);
    entry(279, 4, strips, countsAt);
    entry(305, 2, sizeof software, softwareAt);
    entry(306, 2, sizeof dateTime, dateAt);
    Put32(head, 0);
    for (int i = 0; i < 3; ++i) Put16(head, 8);
    head.append(dateTime, sizeof dateTime);
    head.append(software, sizeof software);
    head += '\0';  // word boundary
    for (uint32_t i = 0; i < strips; ++i) Put32(head, dataAt + i * rowsPerStrip * rowBytes);
    for (uint32_t i = 0; i < strips; ++i)
        Put32(head, std::min(rowsPerStrip, height - i * rowsPerStrip) * rowBytes);
    std::ofstream out(path, std::ios::binary);
    out.write(head.data(), static_cast<std::streamsize>(head.size()));
    AppendFiller(out, uint64_t{height} * rowBytes);
}

// The Software tag of a stored picture, read with the metadata library.
std::string SoftwareTag(const fs::path& picture) {
    IPeltaTagControl* tags = nullptr;
    IPeltaFileStream* input = nullptr;
    IPeltaLoad* load = nullptr;
    char software[64] = {};
    const PeltaFile file = [&] {
        PeltaFile f;
        f = picture.c_str();
        return f;
    }();
    auto release = [](IPeltaError* e) {
        if (e) e->Release();
        return e != nullptr;
    };
    if (!release(IPeltaTagControl::CreateTagControl(&tags)) &&
        !release(IPeltaFileStream::CreateFileStream(&input)) && !release(input->Open(&file, nullptr)) &&
        !release(IPeltaLoad::CreateLoad(&load)) && !release(load->Open(input, tags, 0, 0))) {
        release(tags->GetValue(305, IPeltaTagControl::kTypeText, sizeof software, software, 0));
        release(load->Close());
    }
    if (load) load->Release();
    if (input) input->Release();
    if (tags) tags->Release();
    return software;
}

// Stores one large picture through the real plug-in in a child process, which
// prints how long it took; the child's peak resident set in KiB, -1 on a failure.
long StoreLargeInChild(const fs::path& picture, const char* objectName) {
    std::fflush(stdout);  // the child must not print the parent's lines again
    const pid_t child = fork();
    if (child == 0) {
        ovt::PluginEnvironment environment = ovt::PluginEnvironment::System();
        environment.consoleUser = [] { return std::optional<orvel::UserAccount>(); };
        ovt::COvtStoragePlugin core(environment);
        const STSVRPL_CREATE_INFO info{u"Orvel D7", u"LARGE"};
        STSVRPL_PLUGIN* plugin = core.Create(&info);
        const std::u16string objectPath = ovt::Utf8ToUtf16(std::string("/DCIM/100ABCDE/") + objectName);
        const std::u16string tempPath = ovt::Utf8ToUtf16(picture.string());
        const STSVRPL_OBJINFO object{objectPath.c_str(), u"20140523T142501", 0};
        uint8_t accepted = 0;
        Run run;
        const auto start = Clock::now();
        plugin->vft->QueryObject(plugin, &object, &accepted);
        plugin->vft->TransferObject(plugin, &object, tempPath.c_str(), ObjectDone, &run);
        plugin->vft->Commit(plugin, CommitDone, &run);
        while (!run.committed) orvel::RunLoop::current().runOnce(std::chrono::milliseconds(100));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        plugin->vft->Release(plugin);
        std::printf("%-28s %8.2f s %8.1f MiB/s\n", objectName, seconds, kLargeSize / seconds / 1048576.0);
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return -1;
    }
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc == 2 && std::strcmp(argv[1], "--short") == 0;
    if (argc > 2 || (argc == 2 && !quick)) {
        std::fprintf(stderr, "usage: store_bench [--short]   (--short: without the 1 GiB pictures)\n");
        return 2;
    }
    const orvel::test::TempFolder place("ovt-bench");
    const fs::path& root = place.path();
    orvel::paths::setRoot(root);
    const fs::path received = root / "received";
    fs::create_directories(received);
    const fs::path sample = fs::path(ORVEL_SOURCE_DIR) / "transfer-plugin/samples/DSC_0001.JPG";
    const uint64_t bytes = fs::file_size(sample);

    STSVRPL_PLUGIN nullPlugin{&kNullTable};
    const double nullSeconds = Measure(&nullPlugin, sample, received);
    Print("null plug-in", nullSeconds, bytes);

    ovt::PluginEnvironment environment = ovt::PluginEnvironment::System();
    environment.consoleUser = [] { return std::optional<orvel::UserAccount>(); };
    const auto home = orvel::paths::userFolders(getuid());
    fs::create_directories(home->pictures);
    ovt::COvtStoragePlugin core(environment);
    const STSVRPL_CREATE_INFO info{u"Orvel D7", u"BENCH"};
    STSVRPL_PLUGIN* plugin = core.Create(&info);
    const double storeSeconds = Measure(plugin, sample, received);
    Print("OvtTarrow3 (stamp + store)", storeSeconds, bytes);
    plugin->vft->Release(plugin);
    // The null plug-in does no work: the ratio says how near the real one comes to the calls' own cost.
    std::printf("store stamp and store / null plug-in: %.2f\n", nullSeconds / storeSeconds);

    if (!quick)
        std::printf(
            "\nOne 1 GiB picture each, stamped and stored (peak resident set of the host process):\n");
    const fs::path large = received / "large.tmp";
    const std::pair<const char*, bool> pictures[] = {{"DSC_9001.JPG", true}, {"DSC_9002.TIF", false}};
    for (const auto& [name, jpeg] : pictures) {
        if (quick) break;
        if (jpeg) {
            MakeLargeJpeg(large, sample);
        } else {
            MakeLargeTiff(large);
        }
        const long peakKiB = StoreLargeInChild(large, name);
        const fs::path stored = home->pictures / "Lumetra/LARGE/DCIM/100ABCDE" / name;
        std::printf("%-28s peak RSS %8.1f MiB (%s)\n", name, peakKiB / 1024.0,
                    SoftwareTag(stored) == "Orvel StorageServerPlugin 3.3 M" ? "stamped" : "NOT STAMPED");
        fs::remove(large);
        fs::remove_all(home->pictures);
        fs::create_directories(home->pictures);
    }

    orvel::paths::setRoot({});
    return 0;
}
