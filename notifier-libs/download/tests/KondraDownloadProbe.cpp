// Downloads one URL through the library in a process of its own, for tests that need a second
// run (resume records kept across processes) or a run they can kill.
//   KondraDownloadProbe <root> <url> <folder> <cancel-after-bytes|0> [<if-modified-since>]
// Prints "progress <bytes>" per progress callback, then "finish", "cancel" or "fail <code>";
// exits 0 after a finish, 1 otherwise.
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <string>

#include "Kondra/Kondra.h"
#include "orvel/paths.h"
#include "orvel/run_loop.h"

namespace {

struct Run {
    unsigned long long cancelAfter = 0;
    bool ended = false;
    bool finished = false;
};

void Progress(void* context, KDR_Handle handle, const _KDR_ConnectInfoStruct* info) {
    auto* run = static_cast<Run*>(context);
    printf("progress %llu\n", static_cast<unsigned long long>(info->downloadedSize));
    fflush(stdout);
    if (run->cancelAfter > 0 && info->downloadedSize >= run->cancelAfter) Kondra_CancelDownload(handle);
}

void Finish(void* context, KDR_Handle, const _KDR_ConnectInfoStruct*) {
    static_cast<Run*>(context)->ended = static_cast<Run*>(context)->finished = true;
    puts("finish");
}

void Fail(void* context, KDR_Handle, const _KDR_ConnectInfoStruct*, int32_t code) {
    static_cast<Run*>(context)->ended = true;
    printf("fail %d\n", code);
}

void Cancel(void* context, KDR_Handle, const _KDR_ConnectInfoStruct*) {
    static_cast<Run*>(context)->ended = true;
    puts("cancel");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: %s root url folder cancel-after-bytes [if-modified-since]\n", argv[0]);
        return 2;
    }
    orvel::paths::setRoot(argv[1]);
    Run run;
    run.cancelAfter = strtoull(argv[4], nullptr, 10);
    KDR_Delegate delegate{&run, &Progress, &Finish, &Fail, &Cancel};
    _KDR_ConnectInfoStruct info{};
    info.delegate = &delegate;
    info.targetURL = argv[2];
    info.saveDir = argv[3];
    info.timeoutNum = -1;
    info.useResume = 1;
    info.modifiedTime = argc > 5 ? argv[5] : nullptr;
    KDR_Handle handle = Kondra_MakeInstance(&info);
    if (!handle || Kondra_StartDownload(handle) != 0) return 1;
    orvel::RunLoop::current().runUntil([&] { return run.ended; }, std::chrono::seconds(60));
    Kondra_ReleaseInstance(handle);
    fflush(stdout);
    return run.finished ? 0 : 1;
}
