// A large file from nginx on loopback, fetched by Kondra (delegate taking every progress callback)
// and by curl -o, in turns; then many small files (16 KiB each), fetched one after another by
// Kondra in this process and by one `curl -K` process. Each turn alternates which goes first;
// each row prints the medians of its turns and `<what> / <peer>: R`, R above 1 when Kondra is
// faster.
//   download_bench [MiB, default 1024] [turns, default 3] [small files, default 300]
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchFigures.h"
#include "Kondra/Kondra.h"
#include "NginxServer.h"
#include "TempFolder.h"
#include "orvel/run_loop.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Run {
    bool ended = false;
    bool finished = false;
    unsigned long long progressCalls = 0;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double TimeKondra(const std::string& url, const fs::path& folder, Run& run) {
    KDR_Delegate delegate{
        &run,
        [](void* c, KDR_Handle, const _KDR_ConnectInfoStruct*) { ++static_cast<Run*>(c)->progressCalls; },
        [](void* c, KDR_Handle, const _KDR_ConnectInfoStruct*) {
            static_cast<Run*>(c)->ended = static_cast<Run*>(c)->finished = true;
        },
        [](void* c, KDR_Handle, const _KDR_ConnectInfoStruct*, int32_t code) {
            fprintf(stderr, "failed: %d\n", code);
            static_cast<Run*>(c)->ended = true;
        },
        nullptr};
    const std::string folderText = folder.string();
    _KDR_ConnectInfoStruct info{};
    info.delegate = &delegate;
    info.targetURL = url.c_str();
    info.saveDir = folderText.c_str();
    info.timeoutNum = -1;
    info.useResume = 0;
    const auto start = Clock::now();
    KDR_Handle handle = Kondra_MakeInstance(&info);
    Kondra_SetDownloadDataSize(handle, 0);
    if (!handle || Kondra_StartDownload(handle) != 0) return -1;
    orvel::RunLoop::current().runUntil([&] { return run.ended; });
    const double seconds = Seconds(Clock::now() - start);
    Kondra_ReleaseInstance(handle);
    return run.finished ? seconds : -1;
}

// Each small file through a Kondra object of its own, as the notifier fetches its feeds.
double TimeKondraSmallFiles(const std::vector<std::string>& urls, const fs::path& folder) {
    const auto start = Clock::now();
    for (const std::string& url : urls) {
        Run run;
        if (TimeKondra(url, folder, run) < 0) return -1;
    }
    return Seconds(Clock::now() - start);
}

double TimeCurlSmallFiles(const std::vector<std::string>& urls, const fs::path& folder) {
    const fs::path config = folder / "curl.config";
    {
        FILE* file = fopen(config.c_str(), "w");
        if (!file) return -1;
        for (std::size_t i = 0; i < urls.size(); ++i)
            fprintf(file, "url = \"%s\"\noutput = \"%s/curl-%zu\"\n", urls[i].c_str(), folder.c_str(), i);
        fclose(file);
    }
    const auto start = Clock::now();
    const int status = std::system(("curl -sS --noproxy '*' -K " + config.string()).c_str());
    return status == 0 ? Seconds(Clock::now() - start) : -1;
}

// The small-file row: returns false when a download failed.
bool SmallFilesRow(kondra::test::NginxServer& nginx, int count, int turns) {
    std::vector<std::string> urls;
    const std::string block(16 * 1024, 'x');
    for (int i = 0; i < count; ++i) {
        const std::string name = "small-" + std::to_string(i) + ".bin";
        FILE* file = fopen((nginx.html() / name).c_str(), "wb");
        if (!file || fwrite(block.data(), 1, block.size(), file) != block.size()) return false;
        fclose(file);
        urls.push_back(nginx.url("/" + name));
    }
    std::vector<double> ours, curl;
    for (int turn = 0; turn < turns; ++turn) {
        orvel::test::TempFolder kondraFolder{"kondra-bench-small"}, curlFolder{"kondra-bench-curl"};
        // Who goes first pays for a cold cache and the other's write-back: each does in turn.
        double kondraSeconds = 0, curlSeconds = 0;
        if (turn % 2 == 0) {
            kondraSeconds = TimeKondraSmallFiles(urls, kondraFolder.path());
            curlSeconds = TimeCurlSmallFiles(urls, curlFolder.path());
        } else {
            curlSeconds = TimeCurlSmallFiles(urls, curlFolder.path());
            kondraSeconds = TimeKondraSmallFiles(urls, kondraFolder.path());
        }
        if (kondraSeconds < 0 || curlSeconds < 0) return false;
        ours.push_back(kondraSeconds);
        curl.push_back(curlSeconds);
    }
    const double kondraMedian = orvel::test::median(ours), curlMedian = orvel::test::median(curl);
    printf("%d x 16 KiB from nginx on loopback, median of %d turns in alternating order (load %.2f)\n", count,
           turns, orvel::test::loadAverage());
    printf("  Kondra   %8.3f s\n  curl -K  %8.3f s\n", kondraMedian, curlMedian);
    printf("small downloads / curl -K: %.2f (target: at least 1.0)\n", curlMedian / kondraMedian);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const unsigned long long mebibytes = argc > 1 ? strtoull(argv[1], nullptr, 10) : 1024;
    const int turns = argc > 2 ? atoi(argv[2]) : 3;
    const int smallFiles = argc > 3 ? atoi(argv[3]) : 300;
    if (mebibytes == 0 || mebibytes > 65536 || turns < 1 || turns > 100 || smallFiles < 1 ||
        smallFiles > 100000) {
        fprintf(stderr,
                "usage: download_bench [MiB, 1 to 65536] [turns, 1 to 100] [small files, 1 to 100000]\n");
        return 2;
    }
    setenv("NO_PROXY", "*", 1);
    kondra::test::NginxServer nginx;
    {
        // A sparse file: nginx serves its zeros from the page cache, so the disk stays out of it.
        const fs::path source = nginx.html() / "big.bin";
        FILE* file = fopen(source.c_str(), "wb");
        if (!file || ftruncate(fileno(file), static_cast<off_t>(mebibytes << 20)) != 0) return 1;
        fclose(file);
    }
    orvel::test::TempFolder folder{"kondra-bench"};
    const std::string url = nginx.url("/big.bin");

    // Turns in alternating order, so that the machine's other work and the disk's write-back weigh
    // on both alike; medians, as for the small files.
    std::vector<double> kondraSeconds, curlSeconds;
    unsigned long long progressCalls = 0;
    for (int turn = 0; turn < turns; ++turn) {
        const auto kondraTurn = [&] {
            Run run;
            const double seconds = TimeKondra(url, folder.path(), run);
            const bool complete = seconds >= 0 && fs::file_size(folder / "big.bin") == (mebibytes << 20);
            fs::remove(folder / "big.bin");
            progressCalls = run.progressCalls;
            if (complete) kondraSeconds.push_back(seconds);
            return complete;
        };
        const auto curlTurn = [&] {
            const std::string copy = (folder / "curl.bin").string();
            const auto start = Clock::now();
            const int status = std::system(("curl -sS --noproxy '*' -o " + copy + " " + url).c_str());
            curlSeconds.push_back(Seconds(Clock::now() - start));
            fs::remove(copy);
            return status == 0;
        };
        const bool done = turn % 2 == 0 ? kondraTurn() && curlTurn() : curlTurn() && kondraTurn();
        if (!done) {
            fprintf(stderr, "a download failed\n");
            return 1;
        }
    }
    const double kondraMedian = orvel::test::median(kondraSeconds),
                 curlMedian = orvel::test::median(curlSeconds);
    printf("download %llu MiB from nginx on loopback, median of %d turns in alternating order (load %.2f)\n",
           mebibytes, turns, orvel::test::loadAverage());
    printf("  Kondra  %8.3f s  %8.1f MiB/s  (%llu progress callbacks)\n", kondraMedian,
           double(mebibytes) / kondraMedian, progressCalls);
    printf("  curl -o %8.3f s  %8.1f MiB/s\n", curlMedian, double(mebibytes) / curlMedian);
    printf("large download / curl -o: %.2f (target: at least 0.83)\n", curlMedian / kondraMedian);
    if (!SmallFilesRow(nginx, smallFiles, turns)) {
        fprintf(stderr, "a small download failed\n");
        return 1;
    }
    return 0;
}
