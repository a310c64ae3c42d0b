// A small storage-server host for the tests: it lays out a console user's
// folders under a scratch root, drives the plug-in through its function table
// (create, query, transfer, commit, release) and deletes each temporary file
// in the object callback, as the storage server does.
#pragma once

#include <sys/types.h>
#include "TestPlaces.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <Ptpipstorage/StorageServerPlugin.h>
#include <orvel/users.h>

#include "FileText.h"
#include "PluginEnvironment.h"
#include "StoragePlugin.h"
#include "TempFolder.h"

namespace ovt::test {

using orvel::test::fileText;

namespace fs = std::filesystem;

inline const fs::path kSamples = fs::path(orvel::test::sourceFolder()) / "transfer-plugin/samples";

// One object callback as the host saw it.
struct Stored {
    std::string objectPath;
    uint32_t result;
    bool tempFileWasUntouched;    // the received bytes were still those the camera sent
    nlink_t tempFileLinks;        // names of the received file as the callback came (0: not looked at)
    std::string notStoredReason;  // what the plug-in noted on the received file
};

class PluginHost {
public:
    PluginHost();
    ~PluginHost();

    // Root runs the plug-in for the console user "nobody"; anyone else runs it
    // with no console user (the plug-in then keeps the process's identity).
    bool HasConsoleUser() const { return user_.has_value(); }
    uid_t OwnerUid() const;
    const fs::path& Root() const { return root_; }
    fs::path Pictures() const { return home_ / "Pictures"; }
    fs::path Records() const { return root_ / "records"; }
    // A folder of the scratch root that the console user owns.
    fs::path UserFolder(const std::string& name) const;

    // Writes Lumetra.pref for the console user.
    void WritePreferences(std::optional<int> showWithApp, std::optional<fs::path> destination);
    // Writes Lumetra.pref with these raw contents.
    void WritePreferenceFile(const std::string& contents);
    fs::path LockFile() const;
    // Configures recording stand-ins for the viewer, the raw editor and the
    // opener, or only for the opener.
    // With `failing`, the viewer and the raw editor record and exit with 1.
    void UseRecordingViewers(bool withViewerAndEditor = true, bool failing = false);

    // Creates a session; the core is made by the first one and kept, as in a
    // storage server. No device ID: the creation record has none.
    void Create(const std::optional<std::u16string>& deviceID);
    uint8_t Query(const std::u16string& objectPath);
    // Puts the sample's bytes into a new temporary file and hands it over.
    int32_t Transfer(const std::u16string& objectPath, const fs::path& sample);
    // Hands over a file as it is (the callback does not read or delete it).
    int32_t TransferAsItIs(const std::u16string& objectPath, const fs::path& file);
    // Commits `commits` times in a row, runs `afterCommits`, and waits until
    // the last commit's completion has run; how often each completion ran.
    std::vector<int> CommitAndWait(int commits = 1, const std::function<void()>& afterCommits = {});
    // Commits once more in a series of `commits` begun by BeginCommits; the
    // completions arrive as in CommitAndWait.
    void BeginCommits(int commits);
    void Commit(int index);
    std::vector<int> Completions();

    // From the next Create on, what the plug-in hands to the host's loop waits
    // until RunHostActions: a host that has not yet turned its loop.
    void HoldHostActions();
    // Waits (bounded) until `count` actions are held; whether they were.
    bool WaitForHostActions(std::size_t count);
    void RunHostActions();
    // Releases the plug-in without waiting for the programs it started.
    void ReleaseOnly();
    // Releases the plug-in and waits until every program it started has ended.
    void Release();

    std::vector<Stored> Results();
    // The core the sessions run on (made by the first Create).
    COvtStoragePlugin& Core() { return *core_; }
    // The lines the stand-ins recorded: "<program> <uid> <argument>".
    std::vector<std::string> RecordedLaunches() const;

    PluginEnvironment environment;
    // Called with each object's result as its callback comes, before the host removes its file.
    std::function<void(const std::string& objectPath, uint32_t result)> onObjectDone;
    std::optional<uint64_t> freeBytes;  // none: the volume's real free space

private:
    struct Transferred {
        PluginHost* host;
        std::optional<std::string> expected;  // the bytes the temporary file must still hold
    };
    static void ObjectDone(STSVRPL_PLUGIN*, const STSVRPL_OBJINFO*, const char16_t*, uint32_t, void*);
    struct CommitContext {
        PluginHost* host;
        std::size_t index;
    };
    static void CommitDone(STSVRPL_PLUGIN*, void*);

    orvel::test::TempFolder rootFolder_{"ovt-host"};
    const fs::path root_ = rootFolder_.path();
    fs::path home_;
    fs::path hostTemporary_;
    std::optional<orvel::UserAccount> user_;
    std::unique_ptr<COvtStoragePlugin> core_;
    STSVRPL_PLUGIN* plugin_ = nullptr;
    int nextTemp_ = 0;
    std::mutex lock_;
    std::vector<int> completions_;
    std::vector<std::unique_ptr<CommitContext>> commitContexts_;
    std::condition_variable actionsChanged_;
    std::vector<std::function<void()>> heldActions_;
    bool completedOffHostThread_ = false;
    std::thread::id hostThread_;
    std::vector<Stored> results_;
    std::vector<std::unique_ptr<Transferred>> transfers_;
};

}  // namespace ovt::test
