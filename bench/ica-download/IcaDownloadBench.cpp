// ica_download_bench [N files] [MIN-MAX KiB each] [runs]
//
// Downloads every file of the camera simulator through the Image Capture module (icabrowse
// --get-all-files, with the daemon and the module running below a test root) and with gphoto2
// --get-all-files talking to the simulator directly, several times each in alternating order. Each
// clock covers opening the session, listing and downloading. Prints the median throughputs and the
// line `ica-download <sizes> / gphoto2: R`, R above 1 when the module is faster. Without arguments
// it runs 200 files of 2-8 MiB and 1,000 files of 50 KiB, 5 times each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "BenchFigures.h"
#include "KavrelSuite.h"

namespace {

using Clock = std::chrono::steady_clock;
using kavrel::test::KavrelSuite;
using kavrel::test::Outcome;

void MakeFiles(const std::filesystem::path& folder, int count, size_t minBytes, size_t maxBytes) {
    std::mt19937_64 generator(42);
    std::uniform_int_distribution<size_t> sizes(minBytes, maxBytes);
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        bytes.resize(sizes(generator));
        for (char& c : bytes) c = char(generator());
        char name[32];
        std::snprintf(name, sizeof name, "F%05d.JPG", i + 1);
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }
}

// Bytes of the regular files in `folder`.
uint64_t BytesIn(const std::filesystem::path& folder) {
    uint64_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) bytes += entry.file_size();
    return bytes;
}

// One download of every file into a new `place`, timed from the start of the session (the
// module's start and its camera's detection; gphoto2's connection) through the listing to the
// last byte; the seconds, or nothing when it failed or fell short of `total` bytes.
std::optional<double> RunOnce(KavrelSuite& suite, bool module, const std::filesystem::path& place,
                              uint64_t total) {
    std::filesystem::remove_all(place);
    std::filesystem::create_directories(place);
    Outcome outcome;
    double seconds = 0;
    if (module) {
        if (suite.daemon <= 0 && !suite.StartDaemon()) {
            std::fprintf(stderr, "ica_download_bench: the daemon did not come up\n");
            return std::nullopt;
        }
        const auto start = Clock::now();
        const bool started = suite.StartModule();
        const auto detected = Clock::now();
        if (started) outcome = suite.Browse({"--get-all-files"}, place);
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("  module run: %.2f s to its camera's detection, %.2f s of icabrowse\n",
                    std::chrono::duration<double>(detected - start).count(),
                    std::chrono::duration<double>(Clock::now() - detected).count());
        suite.QuitModule();
        suite.StopDaemon();
        if (!started) {
            std::fprintf(stderr, "ica_download_bench: the module did not come up\n%s\n",
                         suite.Browse({"--auto-detect"}, suite.top / "home").output.c_str());
            return std::nullopt;
        }
    } else {
        // The simulator serves one session at a time: gphoto2 waits for the module's to end, and
        // only its successful run is clocked.
        waitFor([&] {
            std::filesystem::remove_all(place);
            std::filesystem::create_directories(place);
            const auto start = Clock::now();
            outcome = kavrel::test::RunProgram(suite.Gphoto2("--get-all-files"), place, suite.top / "home");
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
            return outcome.status == 0;
        });
    }
    const uint64_t got = BytesIn(place);
    if (outcome.status != 0 || got != total) {
        std::fprintf(stderr, "ica_download_bench: %s delivered %llu of %llu bytes\n%s\n",
                     module ? "the module" : "gphoto2", (unsigned long long)got, (unsigned long long)total,
                     outcome.output.c_str());
        return std::nullopt;
    }
    return seconds;
}

// Runs one set `runs` times on each side in alternating order; false when a run failed.
bool RunSet(int count, size_t minKiB, size_t maxKiB, int runs) {
    KavrelSuite suite(unsigned(::getpid()) ^ unsigned(count));
    MakeFiles(suite.top / "pictures", count, minKiB * 1024, maxKiB * 1024);
    const uint64_t total = BytesIn(suite.top / "pictures");
    if (!suite.StartCameraAndDaemon()) {
        std::fprintf(stderr, "ica_download_bench: the camera did not come up\n");
        return false;
    }
    // Each module run ends the daemon (which holds the camera while it runs); the next starts it anew.
    std::vector<double> moduleSeconds, gphotoSeconds;
    const double loadBefore = orvel::test::loadAverage();
    for (int run = 0; run < 2 * runs; ++run) {
        // Module first in even pairs, gphoto2 first in odd ones.
        const bool module = (run % 2 == 0) == (run / 2 % 2 == 0);
        std::optional<double> seconds =
            RunOnce(suite, module, suite.top / (module ? "module" : "gphoto2"), total);
        if (!seconds) return false;
        (module ? moduleSeconds : gphotoSeconds).push_back(*seconds);
    }
    const double mib = double(total) / (1024 * 1024), module = orvel::test::median(moduleSeconds),
                 gphoto = orvel::test::median(gphotoSeconds);
    std::printf("%d files of %zu-%zu KiB (%.1f MiB), median of %d runs each, load average %.2f to %.2f\n",
                count, minKiB, maxKiB, mib, runs, loadBefore, orvel::test::loadAverage());
    std::printf("  module (icabrowse):  %8.1f MiB/s  %6.2f s\n", mib / module, module);
    std::printf("  gphoto2 (direct):    %8.1f MiB/s  %6.2f s\n", mib / gphoto, gphoto);
    std::printf("ica-download %zu-%zu KiB / gphoto2: %.2f\n", minKiB, maxKiB, gphoto / module);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3) {
        int count = std::atoi(argv[1]);
        int runs = argc >= 4 ? std::atoi(argv[3]) : orvel::test::kLeastBenchTurns;
        size_t minKiB = 0, maxKiB = 0;
        if (count <= 0 || count > 100000 || runs <= 0 || runs > 100 ||
            std::sscanf(argv[2], "%zu-%zu", &minKiB, &maxKiB) < 1 || minKiB > (1 << 20)) {
            std::fprintf(stderr, "usage: ica_download_bench [N MIN-MAX(KiB) [runs]]\n");
            return 2;
        }
        if (maxKiB < minKiB || maxKiB > (1 << 20)) maxKiB = minKiB;
        return RunSet(count, minKiB, maxKiB, runs) ? 0 : 1;
    }
    return RunSet(200, 2048, 8192, 5) && RunSet(1000, 50, 50, 5) ? 0 : 1;
}
