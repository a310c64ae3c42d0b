// ica_download_bench [N files] [MIN-MAX KiB each]
//
// Downloads every file of the camera simulator twice, one run after the other: through the
// Image Capture module (icabrowse --get-all-files, with the daemon and the module running below
// a test root) and with gphoto2 --get-all-files talking to the simulator directly. Prints both
// throughputs and their ratio (module / gphoto2; the target is 1.0 or more). Without arguments it
// runs 200 files of 2-8 MiB and 1,000 files of 50 KiB.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "KavrelSuite.h"

namespace {

using Clock = std::chrono::steady_clock;
using kavrel::test::KavrelSuite;
using kavrel::test::Outcome;

void MakeFiles(const std::filesystem::path& folder, int count, size_t minBytes, size_t maxBytes)
{
    std::mt19937_64 generator(42);
    std::uniform_int_distribution<size_t> sizes(minBytes, maxBytes);
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        bytes.resize(sizes(generator));
        for (char& c : bytes)
            c = char(generator());
        char name[32];
        std::snprintf(name, sizeof name, "F%05d.JPG", i + 1);
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
}

// Runs one set; false when a run failed.
bool RunSet(int count, size_t minKiB, size_t maxKiB)
{
    KavrelSuite suite(unsigned(::getpid()) ^ unsigned(count));
    MakeFiles(suite.top / "pictures", count, minKiB * 1024, maxKiB * 1024);
    uint64_t total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(suite.top / "pictures"))
        total += entry.file_size();
    for (const char* place : {"module", "gphoto2"})
        std::filesystem::create_directories(suite.top / place);
    if (!suite.StartCameraAndDaemon() || !suite.StartModule()) {
        std::fprintf(stderr, "ica_download_bench: the module did not come up\n");
        return false;
    }
    auto start = Clock::now();
    Outcome module = suite.Browse({"--get-all-files"}, suite.top / "module");
    double moduleSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    suite.QuitModule();
    suite.StopDaemon();
    // The simulator serves one session at a time: gphoto2 waits for the module's to end.
    Outcome judged;
    start = Clock::now();
    waitFor([&] {
        start = Clock::now();
        judged = kavrel::test::RunProgram(suite.Gphoto2("--get-all-files"), suite.top / "gphoto2", suite.top / "home");
        return judged.status == 0;
    });
    double gphotoSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (module.status != 0 || judged.status != 0) {
        std::fprintf(stderr, "ica_download_bench: a download failed\n%s\n%s\n", module.output.c_str(),
                     judged.output.c_str());
        return false;
    }
    // Figures count only when both runs delivered every byte.
    for (const char* place : {"module", "gphoto2"}) {
        uint64_t got = 0;
        for (const auto& entry : std::filesystem::directory_iterator(suite.top / place))
            got += entry.file_size();
        if (got != total) {
            std::fprintf(stderr, "ica_download_bench: %s delivered %llu of %llu bytes\n%s\n", place,
                         (unsigned long long)got, (unsigned long long)total, judged.output.c_str());
            return false;
        }
    }
    const double mib = double(total) / (1024 * 1024);
    std::printf("%d files of %zu-%zu KiB (%.1f MiB)\n", count, minKiB, maxKiB, mib);
    std::printf("  module (icabrowse):  %8.1f MiB/s  %6.2f s\n", mib / moduleSeconds, moduleSeconds);
    std::printf("  gphoto2 (direct):    %8.1f MiB/s  %6.2f s\n", mib / gphotoSeconds, gphotoSeconds);
    std::printf("  ratio module/gphoto2: %.2f (target >= 1.0)\n", gphotoSeconds / moduleSeconds);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3) {
        int count = std::atoi(argv[1]);
        size_t minKiB = 0, maxKiB = 0;
        if (count <= 0 || std::sscanf(argv[2], "%zu-%zu", &minKiB, &maxKiB) < 1) {
            std::fprintf(stderr, "usage: ica_download_bench [N MIN-MAX(KiB)]\n");
            return 2;
        }
        if (maxKiB < minKiB)
            maxKiB = minKiB;
        return RunSet(count, minKiB, maxKiB) ? 0 : 1;
    }
    return RunSet(200, 2048, 8192) && RunSet(1000, 50, 50) ? 0 : 1;
}
