// Speed and memory of libPelta10's tile cache: a 6000 x 4000 24-bit picture, made band by
// band, written with WriteData and read back with GetData, once with a budget that holds it
// and through 16 MiB at three block sizes. Anchors of the same run: the bands copied into and
// out of a prefaulted flat buffer, and that copy plus pwrite/pread, in block-size pieces, of the
// least a cache of that budget must swap. Prints the ratios and the peak growth of resident memory.
// Then filter chains of 0, 1 and 3 invert filters over the same picture through 16 MiB at
// 256 KiB blocks (three both a tile at a time together and stepping in turn), against invert
// loops over a flat buffer and the least swap I/O. Ends with one
// line per figure, `imaging-cache <what> / <anchor>: R`, R above 1 when the cache is faster.
#include "BenchFigures.h"
#include "ChainBench.h"
#include "TempFolder.h"

#include <Pelta/IPeltaImage.h>
#include <Pelta/IPeltaManager.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kBandRows = 80;  // divides the height
constexpr int kRowBytes = kWidth * 3;
constexpr int kFormat = 0x08060201;
int g_turns = orvel::test::kLeastBenchTurns;  // each figure is the median of this many runs (1 with --short)

// The run of median time among g_turns runs; its other figures come with it.
template <typename Run, typename Seconds>
auto MedianRun(Run run, Seconds seconds) {
    std::vector<decltype(run())> runs;
    for (int turn = 0; turn < g_turns; ++turn) runs.push_back(run());
    std::sort(runs.begin(), runs.end(),
              [&](const auto& a, const auto& b) { return seconds(a) < seconds(b); });
    return runs[runs.size() / 2];
}

template <typename Run>
double MedianSeconds(Run run) {
    return MedianRun(run, [](double seconds) { return seconds; });
}

double Seconds(Clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

std::string Fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

void MakeBand(std::vector<std::uint8_t>& band, int firstRow) {
    for (std::size_t i = 0; i < band.size(); ++i) {
        band[i] =
            static_cast<std::uint8_t>((i + static_cast<std::size_t>(firstRow) * 131) * 2654435761u >> 24);
    }
}

long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    }
    return -1;
}

// Lets the peak resident size start again from the current one.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Counts the blocks the cache wrote to and read from its swap files.
class SwapCounter : public IPeltaStatusObserver {
public:
    IPeltaError* Notify(IPeltaManager*, int message, IPeltaTile*, void*, int) override {
        if (message >= kPeltaSwapWrittenAtEnd && message <= kPeltaSwapRewritten) ++written;
        if (message == kPeltaSwapRead) ++read;
        return nullptr;
    }
    long written = 0;
    long read = 0;
};

struct CacheRun {
    double writeSeconds = 0;
    double readSeconds = 0;
    long blocksWritten = 0;
    long blocksRead = 0;
    long peakGrowthKiB = 0;
    int tiles = 0;
    bool intact = true;
};

// What a tile's record costs beside its block (the record, its list node and its entries in the
// image's and a swap file's tables, with allocator headers): the cache's memory is its budget
// plus this for every tile.
constexpr double kTileRecordBytes = 200;

bool Failed(IPeltaError* chain, const char* what) {
    if (!chain) return false;
    std::fprintf(stderr, "%s failed: code %d\n", what, chain->GetRootCode());
    chain->Release();
    return true;
}

// Runs the library's code paths once on a small picture, so that their pages are resident
// before the memory of a run is counted.
void WarmUp(const fs::path& folder) {
    PeltaFile swap;
    swap = (folder / "warm.swap").c_str();
    IPeltaManager* manager = nullptr;
    IPeltaImage* image = nullptr;
    if (Failed(IPeltaManager::_CreatePeltaManager(IPeltaManager::kVersion, &manager, swap, 0, 4096, 0),
               "manager") ||
        Failed(manager->CreateImage(&image, 0), "image") || Failed(image->SetFormat(kFormat), "format") ||
        Failed(image->SetSize(256, 256), "size")) {
        std::exit(1);
    }
    std::vector<std::uint8_t> pixels(256 * 256 * 3, 1);
    const PeltaRect all{0, 0, 256, 256};
    Failed(image->WriteData(pixels.data(), 256 * 3, &all), "write");
    int blocks = 1000;
    if (IPeltaError* nothingLeft = manager->FreeBlocks(&blocks)) nothingLeft->Release();
    for (bool more = true; more;) Failed(manager->IdleTask(&more), "idle");
    Failed(image->GetData(pixels.data(), 256 * 3, all), "read");
    image->Release();
    manager->Release();
}

CacheRun RunCache(const fs::path& folder, unsigned int budgetMiB, int blockSize) {
    CacheRun run;
    WarmUp(folder);
    std::vector<std::uint8_t> band(static_cast<std::size_t>(kRowBytes) * kBandRows);
    std::vector<std::uint8_t> expected(band.size());
    MakeBand(band, 0);  // the run's own buffers are resident before the count starts
    const long before = StatusKiB("VmRSS:");
    ResetPeak();
    PeltaFile swap;
    swap = (folder / "cache.swap").c_str();
    IPeltaManager* manager = nullptr;
    if (Failed(IPeltaManager::_CreatePeltaManager(IPeltaManager::kVersion, &manager, swap, budgetMiB,
                                                  blockSize, 0),
               "manager")) {
        std::exit(1);
    }
    SwapCounter counter;
    IPeltaImage* image = nullptr;
    if (Failed(manager->SetObserver(&counter), "observer") ||
        Failed(manager->CreateImage(&image, 0), "image") || Failed(image->SetFormat(kFormat), "format") ||
        Failed(image->SetSize(kWidth, kHeight), "size")) {
        std::exit(1);
    }
    for (int top = 0; top < kHeight; top += kBandRows) {
        MakeBand(band, top);
        const PeltaRect rect{0, top, kWidth, top + kBandRows};
        const auto start = Clock::now();
        if (Failed(image->WriteData(band.data(), kRowBytes, &rect), "write")) std::exit(1);
        run.writeSeconds += Seconds(Clock::now() - start);
    }
    for (int top = 0; top < kHeight; top += kBandRows) {
        const PeltaRect rect{0, top, kWidth, top + kBandRows};
        const auto start = Clock::now();
        if (Failed(image->GetData(band.data(), kRowBytes, rect), "read")) std::exit(1);
        run.readSeconds += Seconds(Clock::now() - start);
        MakeBand(expected, top);
        run.intact = run.intact && band == expected;
    }
    run.peakGrowthKiB = StatusKiB("VmHWM:") - before;
    run.blocksWritten = counter.written;
    run.blocksRead = counter.read;
    Failed(manager->GetTileCount(&run.tiles), "tiles");
    image->Release();
    Failed(manager->SetObserver(nullptr), "observer");
    manager->Release();
    return run;
}

// One run of the cache in a process of its own, so that its resident memory starts from
// nothing the runs before it left behind.
template <typename Runner>
CacheRun Apart(Runner runner) {
    int channel[2];
    if (::pipe(channel) != 0) std::exit(1);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const CacheRun run = runner();
        const bool sent = ::write(channel[1], &run, sizeof run) == static_cast<ssize_t>(sizeof run);
        ::_exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    CacheRun run;
    const bool got = ::read(channel[0], &run, sizeof run) == static_cast<ssize_t>(sizeof run);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(1);
    return run;
}

CacheRun RunCacheApart(const fs::path& folder, unsigned int budgetMiB, int blockSize) {
    return Apart([&] { return RunCache(folder, budgetMiB, blockSize); });
}

constexpr unsigned int kChainBudgetMiB = 16;
constexpr int kChainBlockSize = 262144;

// The picture through a chain of `filters` invert filters (that may run a tile at a time when
// `tileByTile`) into a new image; the chain's run alone is timed, and its swap traffic counted.
CacheRun RunChain(const fs::path& folder, int filters, bool tileByTile) {
    CacheRun run;
    WarmUp(folder);
    std::vector<std::uint8_t> band(static_cast<std::size_t>(kRowBytes) * kBandRows);
    std::vector<std::uint8_t> expected(band.size());
    // The filters' band buffer is the bench's own too: resident before the count starts.
    std::vector<std::uint8_t> filterBand(band.size(), 1);
    MakeBand(band, 0);
    const long before = StatusKiB("VmRSS:");
    ResetPeak();
    PeltaFile swap;
    swap = (folder / "chain.swap").c_str();
    IPeltaManager* manager = nullptr;
    IPeltaImage* source = nullptr;
    IPeltaImage* destination = nullptr;
    IPeltaFilterChain* chain = nullptr;
    if (Failed(IPeltaManager::_CreatePeltaManager(IPeltaManager::kVersion, &manager, swap, kChainBudgetMiB,
                                                  kChainBlockSize, 0),
               "manager") ||
        Failed(manager->CreateImage(&source, 0), "image") || Failed(source->SetFormat(kFormat), "format") ||
        Failed(source->SetSize(kWidth, kHeight), "size") ||
        Failed(manager->CreateImage(&destination, 0), "image") ||
        Failed(manager->CreateFilterChain(&chain), "chain")) {
        std::exit(1);
    }
    for (int top = 0; top < kHeight; top += kBandRows) {
        MakeBand(band, top);
        const PeltaRect rect{0, top, kWidth, top + kBandRows};
        if (Failed(source->WriteData(band.data(), kRowBytes, &rect), "write")) std::exit(1);
    }
    std::vector<bench::InvertFilter> inverts(static_cast<std::size_t>(filters),
                                             bench::InvertFilter(kBandRows, filterBand, tileByTile));
    for (bench::InvertFilter& invert : inverts)
        if (Failed(chain->InsertFilter(&invert, -1), "insert")) std::exit(1);
    SwapCounter counter;
    if (Failed(manager->SetObserver(&counter), "observer")) std::exit(1);
    IPeltaDataSource* sources[] = {source};
    const auto start = Clock::now();
    if (Failed(chain->Run(sources, 1, destination), "run")) std::exit(1);
    run.writeSeconds = Seconds(Clock::now() - start);
    Failed(manager->SetObserver(nullptr), "observer");
    run.peakGrowthKiB = StatusKiB("VmHWM:") - before;
    run.blocksWritten = counter.written;
    run.blocksRead = counter.read;
    for (int top = 0; top < kHeight; top += kBandRows) {
        const PeltaRect rect{0, top, kWidth, top + kBandRows};
        if (Failed(destination->GetData(band.data(), kRowBytes, rect), "read")) std::exit(1);
        MakeBand(expected, top);
        if (filters % 2) bench::InvertBytes(expected.data(), expected.size());
        run.intact = run.intact && band == expected;
    }
    chain->Release();
    destination->Release();
    source->Release();
    manager->Release();
    return run;
}

// What a chain of `filters` inverts does without the cache: for each filter every band copied
// out of a flat picture, inverted and copied into another; the Copy filter's one copy when
// there is no filter.
double RunFlatChain(int filters) {
    const std::size_t size = static_cast<std::size_t>(kRowBytes) * kHeight;
    std::vector<std::uint8_t> band(static_cast<std::size_t>(kRowBytes) * kBandRows);
    auto* from = static_cast<std::uint8_t*>(std::malloc(size));
    auto* to = static_cast<std::uint8_t*>(std::malloc(size));
    if (!from || !to) std::exit(1);
    for (int top = 0; top < kHeight; top += kBandRows) {
        MakeBand(band, top);
        std::memcpy(from + static_cast<std::size_t>(top) * kRowBytes, band.data(), band.size());
    }
    const auto start = Clock::now();
    if (filters == 0) std::memcpy(to, from, size);
    for (int filter = 0; filter < filters; ++filter) {
        for (int top = 0; top < kHeight; top += kBandRows) {
            std::memcpy(band.data(), from + static_cast<std::size_t>(top) * kRowBytes, band.size());
            bench::InvertBytes(band.data(), band.size());
            std::memcpy(to + static_cast<std::size_t>(top) * kRowBytes, band.data(), band.size());
        }
        std::swap(from, to);
    }
    const double seconds = Seconds(Clock::now() - start);
    std::free(from);
    std::free(to);
    return seconds;
}

// The bands copied into a flat picture and back out. The picture's pages are touched before the
// clock starts: the anchor is the copying alone, not the kernel's first faults.
double RunMemcpy() {
    std::vector<std::uint8_t> band(static_cast<std::size_t>(kRowBytes) * kBandRows);
    auto* flat = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(kRowBytes) * kHeight));
    if (!flat) std::exit(1);
    std::memset(flat, 0, static_cast<std::size_t>(kRowBytes) * kHeight);
    double seconds = 0;
    for (int top = 0; top < kHeight; top += kBandRows) {
        MakeBand(band, top);
        const auto start = Clock::now();
        std::memcpy(flat + static_cast<std::size_t>(top) * kRowBytes, band.data(), band.size());
        seconds += Seconds(Clock::now() - start);
    }
    for (int top = 0; top < kHeight; top += kBandRows) {
        const auto start = Clock::now();
        std::memcpy(band.data(), flat + static_cast<std::size_t>(top) * kRowBytes, band.size());
        seconds += Seconds(Clock::now() - start);
    }
    std::free(flat);
    return seconds;
}

// The fewest blocks a cache of `budgetMiB` must swap out (and in again) for `pictures` pictures:
// every byte beyond the budget once. The anchors swap only these, so the swapping a cache does
// beyond them counts against it.
long MinimalSwapBlocks(double pictures, unsigned int budgetMiB, int blockSize) {
    const double over = pictures * kRowBytes * kHeight - budgetMiB * 1048576.0;
    return over > 0 ? static_cast<long>((over + blockSize - 1) / blockSize) : 0;
}

// Writes and reads back, in block-size pieces, `blocksWritten` and `blocksRead` blocks.
double RunRawSwap(const fs::path& folder, int blockSize, long blocksWritten, long blocksRead) {
    const std::string path = (folder / "raw.swap").string();
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0) std::exit(1);
    std::vector<std::uint8_t> source(static_cast<std::size_t>(blockSize), 7);
    std::vector<std::uint8_t> block(static_cast<std::size_t>(blockSize));
    const auto start = Clock::now();
    for (long i = 0; i < blocksWritten; ++i) {
        std::memcpy(block.data(), source.data(), block.size());
        if (::pwrite(descriptor, block.data(), block.size(), static_cast<off_t>(i) * blockSize) < 0)
            std::exit(1);
    }
    for (long i = 0; i < blocksRead; ++i) {
        const off_t slot = static_cast<off_t>(i % (blocksWritten ? blocksWritten : 1)) * blockSize;
        if (::pread(descriptor, block.data(), block.size(), slot) < 0) std::exit(1);
        std::memcpy(source.data(), block.data(), block.size());
    }
    const double seconds = Seconds(Clock::now() - start);
    ::close(descriptor);
    fs::remove(path);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && std::strcmp(argv[1], "--short") != 0)) {
        std::fprintf(stderr, "usage: imaging_cache_bench [--short]\n");
        return 2;
    }
    if (argc == 2) g_turns = 1;
    const orvel::test::TempFolder work("pelta-bench");
    const fs::path& folder = work.path();
    std::printf("picture %d x %d, 24 bits: %.1f MB in bands of %d rows\n\n", kWidth, kHeight,
                kRowBytes * static_cast<double>(kHeight) / 1e6, kBandRows);

    struct Case {
        unsigned int budgetMiB;
        int blockSize;
    };
    const Case cases[] = {{128, 65536}, {16, 65536}, {16, 262144}, {16, 1048576}};
    std::vector<CacheRun> runs;
    std::vector<std::string> ratios;  // printed together at the end, one form for every bench
    for (const Case& c : cases) {
        runs.push_back(MedianRun([&] { return RunCacheApart(folder, c.budgetMiB, c.blockSize); },
                                 [](const CacheRun& run) { return run.writeSeconds + run.readSeconds; }));
    }
    const double memcpySeconds = MedianSeconds(RunMemcpy);
    std::printf("memcpy into and out of a flat buffer: %.3f s\n\n", memcpySeconds);
    std::printf("%8s %8s %9s %9s %8s %8s %8s %10s %12s %6s\n", "budget", "block", "write s", "read s",
                "swapped", "read", "ratio", "target", "peak growth", "intact");
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Case& c = cases[i];
        const CacheRun& run = runs[i];
        const double cacheSeconds = run.writeSeconds + run.readSeconds;
        const long minimal = MinimalSwapBlocks(1, c.budgetMiB, c.blockSize);
        const bool holds = minimal == 0;
        const double swapSeconds =
            holds ? 0 : MedianSeconds([&] { return RunRawSwap(folder, c.blockSize, minimal, minimal); });
        const double anchor = memcpySeconds + swapSeconds;
        const double allowedKiB =
            c.budgetMiB * 1024.0 + 2.0 * c.blockSize / 1024.0 + run.tiles * kTileRecordBytes / 1024.0;
        std::printf("%5u MiB %6d K %9.3f %9.3f %8ld %8ld %8.2f %10s %6ld/%.0f KiB %6s\n", c.budgetMiB,
                    c.blockSize / 1024, run.writeSeconds, run.readSeconds, run.blocksWritten, run.blocksRead,
                    anchor / cacheSeconds, holds ? ">= 0.5" : ">= 0.7", run.peakGrowthKiB, allowedKiB,
                    run.intact ? "yes" : "NO");
        ratios.push_back(std::to_string(c.budgetMiB) + " MiB at " + std::to_string(c.blockSize / 1024) +
                         " KiB / memcpy" + (holds ? "" : " and the least swapping") + ": " +
                         Fixed(anchor / cacheSeconds));
    }
    std::printf(
        "\nratio: anchor time / cache time; anchor: memcpy into and out of a prefaulted flat buffer,\n"
        "plus, when the picture exceeds the budget, pwrite/pread of the least the budget forces (each\n"
        "byte beyond it out and in once), so that swapping beyond that counts against the cache.\n"
        "peak growth: resident memory over the run, after a warm-up of the library's code, against the\n"
        "budget plus the tiles' records plus two blocks; the bench's own two band buffers (%zu KiB\n"
        "each) are resident before the count starts and are in neither figure\n",
        static_cast<std::size_t>(kRowBytes) * kBandRows / 1024);

    std::printf("\nfilter chains of invert filters through %u MiB at %d KiB blocks\n", kChainBudgetMiB,
                kChainBlockSize / 1024);
    std::printf("%8s %9s %9s %8s %8s %9s %8s %10s %12s %6s\n", "filters", "way", "chain s", "swapped", "read",
                "anchor s", "ratio", "target", "peak growth", "intact");
    struct ChainCase {
        int filters;
        bool tileByTile;
    };
    // Three filters twice: a tile at a time together, and stepping one after another.
    for (const ChainCase c :
         {ChainCase{0, true}, ChainCase{1, true}, ChainCase{3, true}, ChainCase{3, false}}) {
        const int filters = c.filters;
        const CacheRun chain =
            MedianRun([&] { return Apart([&] { return RunChain(folder, filters, c.tileByTile); }); },
                      [](const CacheRun& run) { return run.writeSeconds; });
        // The run reads the source and writes the destination: each beyond the budget once.
        const long minimal = MinimalSwapBlocks(1, kChainBudgetMiB, kChainBlockSize);
        const double flat = MedianSeconds([&] { return RunFlatChain(filters); });
        const double swapSeconds =
            MedianSeconds([&] { return RunRawSwap(folder, kChainBlockSize, minimal, minimal); });
        const double anchor = flat + swapSeconds;
        const bool together = filters >= 2 && c.tileByTile;
        std::printf("%8d %9s %9.3f %8ld %8ld %9.3f %8.2f %10s %6ld/%.0f KiB %6s\n", filters,
                    filters < 2 ? "-"
                    : together  ? "tiles"
                                : "in turn",
                    chain.writeSeconds, chain.blocksWritten, chain.blocksRead, anchor,
                    anchor / chain.writeSeconds, ">= 0.6", chain.peakGrowthKiB,
                    kChainBudgetMiB * 1024.0 + 2.0 * kChainBlockSize / 1024.0, chain.intact ? "yes" : "NO");
        ratios.push_back("chain of " + std::to_string(filters) +
                         (filters >= 2 && !together ? " in turn" : "") +
                         " / flat chain and the least swapping: " + Fixed(anchor / chain.writeSeconds));
    }
    std::printf(
        "\nchain ratio: anchor time / chain time; anchor: per filter the bands copied out of a flat\n"
        "picture, inverted and copied into another (one memcpy of the picture without filters), plus\n"
        "pwrite/pread of the least swapping (the picture beyond the budget out and in once); peak\n"
        "growth as above, against the budget plus two blocks (the filters' band buffer is the bench's\n"
        "own, resident before the count starts); way: the filters a tile at a time together, or each\n"
        "stepping through the whole picture in turn\n\n");
    for (const std::string& ratio : ratios) std::printf("imaging-cache %s\n", ratio.c_str());
    return 0;
}
