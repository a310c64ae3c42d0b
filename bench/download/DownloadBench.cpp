// A large file from nginx on loopback, fetched by Kondra (delegate taking every progress callback)
// and by curl -o; then many small files (16 KiB each), fetched one after another by Kondra and by
// one `curl -K` process. Both sides are whole processes timed to their exit (the bench runs itself
// with --fetch for Kondra's side), in rounds that alternate which goes first; each row prints the
// medians and `<what> / <peer>: R`, R above 1 when Kondra is faster.
//   download_bench [MiB, default 1024] [turns, default 5] [small files, default 300]
//   download_bench --fetch FOLDER URL...   Kondra's side: each URL through a Kondra object of its own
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
#include "orvel/processes.h"
#include "orvel/run_loop.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Run {
    bool ended = false;
    bool finished = false;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double TimeKondra(const std::string& url, const fs::path& folder, Run& run) {
    KDR_Delegate delegate{&run, [](void*, KDR_Handle, const _KDR_ConnectInfoStruct*) {},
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

// Kondra's side of a row, as the notifier fetches its feeds: each URL through a Kondra object of
// its own. The exit status says whether every download finished.
int FetchAll(const fs::path& folder, char** urls, int count) {
    for (int i = 0; i < count; ++i) {
        Run run;
        if (TimeKondra(urls[i], folder, run) < 0) return 1;
    }
    return 0;
}

std::vector<std::string> FetchCommand(const fs::path& folder, const std::vector<std::string>& urls) {
    std::vector<std::string> command{orvel::ownExecutable().string(), "--fetch", folder.string()};
    command.insert(command.end(), urls.begin(), urls.end());
    return command;
}

// Empties `folder` untimed after a turn, so that the next starts alike: its files move to
// `aside`, which goes at the end. Removed at once, they slowed the next turns' file creation on
// and off: ext4 without a journal passes over inodes freed in the last 30 seconds, one by one,
// for each new file, and 300 more were freed each turn (0.08 s to 0.22 s a turn, either side).
void Empty(const fs::path& folder, const fs::path& aside) {
    static int moved = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        fs::rename(entry.path(), aside / std::to_string(++moved));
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
    orvel::test::TempFolder kondraFolder{"kondra-bench-small"}, curlFolder{"kondra-bench-curl"},
        configFolder{"kondra-bench-config"}, asideFolder{"kondra-bench-aside"};
    const fs::path config = configFolder / "curl.config";
    {
        FILE* file = fopen(config.c_str(), "w");
        if (!file) return false;
        for (std::size_t i = 0; i < urls.size(); ++i)
            fprintf(file, "url = \"%s\"\noutput = \"%s/curl-%zu\"\n", urls[i].c_str(),
                    curlFolder.path().c_str(), i);
        fclose(file);
    }
    const auto medians = orvel::test::mediansOfTurns(
        {[&] {
             const double seconds = orvel::test::secondsToExit(FetchCommand(kondraFolder.path(), urls));
             Empty(kondraFolder.path(), asideFolder.path());
             return seconds;
         },
         [&] {
             const double seconds =
                 orvel::test::secondsToExit({"curl", "-sS", "--noproxy", "*", "-K", config.string()});
             Empty(curlFolder.path(), asideFolder.path());
             return seconds;
         }},
        turns);
    if (!medians) return false;
    const double kondraMedian = (*medians)[0], curlMedian = (*medians)[1];
    printf("%d x 16 KiB from nginx on loopback, median of %d turns in alternating order (load %.2f)\n", count,
           turns, orvel::test::loadAverage());
    printf("  Kondra   %8.3f s\n  curl -K  %8.3f s\n", kondraMedian, curlMedian);
    orvel::test::printRatio("small downloads", "curl -K", kondraMedian, curlMedian, "at least 1.0");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--fetch") {
        setenv("NO_PROXY", "*", 1);
        return FetchAll(argv[2], argv + 3, argc - 3);
    }
    const unsigned long long mebibytes = argc > 1 ? strtoull(argv[1], nullptr, 10) : 1024;
    const int turns = argc > 2 ? atoi(argv[2]) : orvel::test::kLeastBenchTurns;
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
    orvel::test::TempFolder kondraFolder{"kondra-bench"}, curlFolder{"kondra-bench-curl"};
    const std::string url = nginx.url("/big.bin");
    const auto complete = [&](const fs::path& file, double seconds) {
        std::error_code error;
        const bool whole = seconds >= 0 && fs::file_size(file, error) == (mebibytes << 20);
        fs::remove(file, error);
        return whole ? seconds : -1;
    };
    const auto medians = orvel::test::mediansOfTurns(
        {[&] {
             return complete(kondraFolder / "big.bin",
                             orvel::test::secondsToExit(FetchCommand(kondraFolder.path(), {url})));
         },
         [&] {
             const fs::path copy = curlFolder / "curl.bin";
             return complete(copy, orvel::test::secondsToExit(
                                       {"curl", "-sS", "--noproxy", "*", "-o", copy.string(), url}));
         }},
        turns);
    if (!medians) {
        fprintf(stderr, "a download failed\n");
        return 1;
    }
    const double kondraMedian = (*medians)[0], curlMedian = (*medians)[1];
    printf("download %llu MiB from nginx on loopback, median of %d turns in alternating order (load %.2f)\n",
           mebibytes, turns, orvel::test::loadAverage());
    printf("  Kondra  %8.3f s  %8.1f MiB/s\n", kondraMedian, double(mebibytes) / kondraMedian);
    printf("  curl -o %8.3f s  %8.1f MiB/s\n", curlMedian, double(mebibytes) / curlMedian);
    orvel::test::printRatio("large download", "curl -o", kondraMedian, curlMedian, "at least 0.83");
    if (!SmallFilesRow(nginx, smallFiles, turns)) {
        fprintf(stderr, "a small download failed\n");
        return 1;
    }
    return 0;
}
