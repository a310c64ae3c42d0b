// A large file from nginx on loopback, fetched by Kondra (delegate taking every progress callback)
// and by curl -o, in turns; prints the best time of each and their ratio (the target is at most 1.2).
//   download_bench [MiB, default 1024] [turns, default 3]
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
    const unsigned long long mebibytes = argc > 1 ? strtoull(argv[1], nullptr, 10) : 1024;
    const int turns = argc > 2 ? atoi(argv[2]) : 3;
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

    // Turns, so that the machine's other work and the disk's write-back weigh on both alike.
    double kondraSeconds = 1e30, curlSeconds = 1e30;
    unsigned long long progressCalls = 0;
    bool kondraComplete = true;
    int curlStatus = 0;
    for (int turn = 0; turn < turns; ++turn) {
        Run run;
        const double seconds = TimeKondra(url, folder.path(), run);
        kondraComplete =
            kondraComplete && seconds >= 0 && fs::file_size(folder / "big.bin") == (mebibytes << 20);
        fs::remove(folder / "big.bin");
        if (seconds >= 0 && seconds < kondraSeconds)
            kondraSeconds = seconds, progressCalls = run.progressCalls;

        const std::string copy = (folder / "curl.bin").string();
        const auto start = Clock::now();
        curlStatus |= std::system(("curl -sS --noproxy '*' -o " + copy + " " + url).c_str());
        curlSeconds = std::min(curlSeconds, Seconds(Clock::now() - start));
        fs::remove(copy);
    }

    if (!kondraComplete || curlStatus != 0) {
        fprintf(stderr, "a download failed\n");
        return 1;
    }
    printf("download %llu MiB from nginx on loopback, best of %d turns\n", mebibytes, turns);
    printf("  Kondra  %8.3f s  %8.1f MiB/s  (%llu progress callbacks)\n", kondraSeconds,
           double(mebibytes) / kondraSeconds, progressCalls);
    printf("  curl -o %8.3f s  %8.1f MiB/s\n", curlSeconds, double(mebibytes) / curlSeconds);
    printf("  ratio   %8.3f  (target: at most 1.2)\n", kondraSeconds / curlSeconds);
    return 0;
}
