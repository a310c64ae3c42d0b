// A transfer plug-in for the tests: it records every call it gets in
// <friendly name>/plugin.log, copies each received file to
// <friendly name>/received/, and behaves as <friendly name>/plugin.conf says:
// accept, refuse, query-error, transfer-error, store-fail (optionally
// followed by the store result to report, 4096 when none is given), hold
// (each store waits until <friendly name>/release exists) or inline (each
// store is reported from inside TransferObject, as the interface allows).
#include "Ptpipstorage/StorageServerPlugin.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "FileText.h"

namespace fs = std::filesystem;

namespace {

// Null gives an empty string, and a code unit from 0x80 up becomes '?'. Paths go through here too,
// so a folder with a non-ASCII name would not be found again.
std::string Narrow(const char16_t* text) {
    std::string out;
    for (; text && *text; ++text) out += *text < 0x80 ? char(*text) : '?';
    return out;
}

struct Recorder {
    STSVRPL_PLUGIN handle;  // first: the host sees only this
    fs::path folder;
    std::string mode;
    uint32_t failedStoreResult = 4096;
    // Guards work and quit, and keeps log lines whole. It is not recursive, so Record and Post
    // must not be called while it is held.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> work;
    bool quit = false;
    std::thread worker;

    void Record(const std::string& line) {
        std::lock_guard<std::mutex> guard(mutex);
        std::ofstream(folder / "plugin.log", std::ios::app) << line << "\n";
    }

    void Post(std::function<void()> item) {
        {
            std::lock_guard<std::mutex> guard(mutex);
            work.push_back(std::move(item));
        }
        wake.notify_one();
    }

    void Work() {
        for (;;) {
            std::unique_lock<std::mutex> guard(mutex);
            wake.wait(guard, [this] { return quit || !work.empty(); });
            // A quit request alone does not end the loop: items already queued run first.
            if (work.empty()) return;
            auto item = std::move(work.front());
            work.pop_front();
            // The item runs unlocked because it calls Record, which takes the same mutex.
            guard.unlock();
            item();
        }
    }
};

// Relies on handle staying the first member, at the address of the Recorder itself.
Recorder* Of(STSVRPL_PLUGIN* plugin) { return reinterpret_cast<Recorder*>(plugin); }

// Logs "release" before the worker has drained its queue, so that line comes last only when the
// host waited for its stores. The join precedes the delete because queued items still use the
// recorder. The worker itself must not call this, as it would join its own thread.
void Release(STSVRPL_PLUGIN* plugin) {
    Recorder* recorder = Of(plugin);
    recorder->Record("release");
    {
        std::lock_guard<std::mutex> guard(recorder->mutex);
        recorder->quit = true;
    }
    recorder->wake.notify_one();
    recorder->worker.join();
    delete recorder;
}

uint32_t GetVersion(STSVRPL_PLUGIN*) { return STSVRPL_INTERFACE_VERSION; }

STSVRPL_RESULT QueryObject(STSVRPL_PLUGIN* plugin, const STSVRPL_OBJINFO* object, uint8_t* accepted) {
    Recorder* recorder = Of(plugin);
    recorder->Record("query " + Narrow(object->path) + " " + Narrow(object->captureDate) + " " +
                     std::to_string(object->size));
    // Leaves *accepted unwritten, so the host has only the error to go by.
    if (recorder->mode == "query-error") return 7;
    *accepted = recorder->mode == "refuse" ? 0 : 1;
    return 0;
}

// Stores one received file and reports it: on the worker, or on the caller's
// thread in inline mode.
void Store(Recorder* recorder, const std::string& path, const std::string& temp,
           const std::u16string& tempCopy, STSVRPL_OBJECT_CALLBACK callback, void* context) {
    uint32_t result = 0;
    if (recorder->mode == "hold") {
        recorder->Record("held " + path);
        // Waits without a limit and holds up the one worker, so later stores and the commit wait
        // as well.
        while (!fs::exists(recorder->folder / "release"))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (recorder->mode == "store-fail") {
        result = recorder->failedStoreResult;
    } else {
        std::error_code error;
        fs::create_directories(recorder->folder / "received", error);
        fs::copy_file(temp, recorder->folder / "received" / fs::path(path).filename(),
                      fs::copy_options::overwrite_existing, error);
        // Differs from the default 4096, so the log tells a failed copy from a scripted failure.
        if (error) result = 4097;
    }
    recorder->Record("stored " + path + " " + std::to_string(result));
    callback(&recorder->handle, nullptr, tempCopy.c_str(), result, context);
    // A file stored before the camera was told goes a moment later, once
    // its record says so durably.
    std::string record = temp.substr(0, temp.size() - 4) + ".rec";
    const std::string text = orvel::test::fileText(record);
    bool storedEarly = text.find("state=stored\n") != std::string::npos;
    // A missing file counts as deleted first, whatever its record said.
    recorder->Record("callback " + path + " " +
                     (!fs::exists(temp) ? "deleted"
                      : storedEarly     ? "recorded stored"
                                        : "kept"));
}

STSVRPL_RESULT TransferObject(STSVRPL_PLUGIN* plugin, const STSVRPL_OBJINFO* object,
                              const char16_t* tempFilePath, STSVRPL_OBJECT_CALLBACK callback, void* context) {
    Recorder* recorder = Of(plugin);
    std::string path = Narrow(object->path);
    std::string temp = Narrow(tempFilePath);
    recorder->Record("transfer " + path + " " + temp);
    // The callback is never called for a transfer that fails here.
    if (recorder->mode == "transfer-error") return 9;
    // The queued item runs after this call has returned, so it captures copies and not the host's
    // pointers.
    std::u16string tempCopy(tempFilePath);
    if (recorder->mode == "inline") {
        Store(recorder, path, temp, tempCopy, callback, context);
        return 0;
    }
    recorder->Post([recorder, path, temp, tempCopy, callback, context] {
        Store(recorder, path, temp, tempCopy, callback, context);
    });
    return 0;
}

void Commit(STSVRPL_PLUGIN* plugin, STSVRPL_COMMIT_CALLBACK callback, void* context) {
    Recorder* recorder = Of(plugin);
    recorder->Record("commit");
    // Queued behind the stores on the same worker, so the commit is reported after each store
    // posted before it.
    recorder->Post([recorder, callback, context] { callback(&recorder->handle, context); });
}

const STSVRPL_PLUGIN_VFT kTable = {Release, GetVersion, QueryObject, TransferObject, Commit};

}  // namespace

extern "C" __attribute__((visibility("default"))) STSVRPL_RESULT StSvrPlCreatePlugin(
    STSVRPL_PLUGIN** plugin, const STSVRPL_CREATE_INFO* info) {
    auto* recorder = new Recorder;
    recorder->handle.vft = &kTable;
    recorder->folder = Narrow(info->friendlyName);
    std::ifstream conf(recorder->folder / "plugin.conf");
    uint32_t storeResult = 0;
    // Both words must be read for the number to count: "store-fail 3" gives 3, while "store-fail"
    // alone keeps 4096. Without a plugin.conf the mode stays empty, which accepts and stores.
    if (conf >> recorder->mode >> storeResult) recorder->failedStoreResult = storeResult;
    // Leaves before the log is written and before the worker exists, so there is nothing to join.
    if (recorder->mode == "create-error") {
        delete recorder;
        return 5;
    }
    recorder->Record("create " + Narrow(info->deviceID));
    // Started last: mode and folder no longer change, so the worker reads them without the lock.
    recorder->worker = std::thread([recorder] { recorder->Work(); });
    *plugin = &recorder->handle;
    return 0;
}
