// The plug-in's core: one per process, behind every slot of the storage
// plug-in interface. It holds the session (lock file, destination folder,
// viewer choice, announced objects, transfer queue) and stores each object.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <Ptpipstorage/StorageServerPlugin.h>

#include <orvel/mutex.h>
#include <orvel/run_loop.h>

#include "CopyToDestination.h"
#include "PluginEnvironment.h"
#include "ReceivedObjectList.h"
#include "TransferQueue.h"
#include "UniqueFd.h"
#include "ViewerLaunch.h"

namespace ovt {

class COvtStoragePlugin;

// The handle given to the host: the function table first, then the core that
// serves it.
struct OvtPluginHandle {
    STSVRPL_PLUGIN base;
    COvtStoragePlugin* core;
};

// The lock file's name in the console user's temporary folder; it keeps two
// storage servers from running plug-in sessions at the same time.
inline constexpr char kLockFileName[] = "04AF2C26-F83A-11D9-BD04-000A95BCEAC4";
// Beside the lock file: the destinations stored into (StorePlaces.h).
inline constexpr char kPlacesFileName[] = "OvtTarrow3.destinations";

class COvtStoragePlugin {
public:
    explicit COvtStoragePlugin(PluginEnvironment environment);
    ~COvtStoragePlugin();

    // The core of the exported entry, made on first use.
    static COvtStoragePlugin& Instance();
    // The exported entry's work over the core `core()` gives: STSVRPL_OK with the new handle
    // in *plugin, or STSVRPL_FAILED and no handle; whatever the set-up throws stays here.
    static STSVRPL_RESULT CreateEntry(COvtStoragePlugin& (*core)(), STSVRPL_PLUGIN** plugin,
                                      const STSVRPL_CREATE_INFO* info) noexcept;

    STSVRPL_PLUGIN* Create(const STSVRPL_CREATE_INFO* info);
    int32_t QueryObject(const STSVRPL_OBJINFO* object, uint8_t* accepted);
    int32_t TransferObject(STSVRPL_PLUGIN* plugin, const STSVRPL_OBJINFO* object, const char16_t* tempPath,
                           STSVRPL_OBJECT_CALLBACK callback, void* context);
    void Commit(STSVRPL_PLUGIN* plugin, STSVRPL_COMMIT_CALLBACK callback, void* context);
    void Release(STSVRPL_PLUGIN* plugin);

    // The older interface's naming of the session (LegacyInterface.h).
    int32_t SetSessionNames(const char16_t* deviceID, int32_t storeMode);

    // Stores one object on the worker thread: 0 stored, 3 not stored. The
    // stored name is durable only after SyncStoredNames.
    uint32_t StoreObject(const STSVRPL_OBJINFO& object, const char16_t* tempPath);
    // Syncs the folders of the names StoreObject gave since its last call,
    // once each: only then may the host remove its received files.
    void SyncStoredNames();
    // The file stored last, in this session or an earlier one of this process; empty before any.
    std::filesystem::path LastStoredFile();

private:
    struct Completion {
        STSVRPL_PLUGIN* plugin;
        STSVRPL_COMMIT_CALLBACK callback;
        void* context;
    };

    void CompleteCommit();
    void TakeLockFile(const std::optional<orvel::UserAccount>& user) ORVEL_REQUIRES(state_);
    std::filesystem::path ReadDestination(const std::optional<orvel::UserAccount>& user, int32_t& showWithApp)
        ORVEL_REQUIRES(state_);
    bool OpenInChosenApplication(const std::filesystem::path& file,
                                 const std::optional<orvel::UserAccount>& user);

    const PluginEnvironment environment_;
    std::unique_ptr<ViewerLauncher> launcher_;

    // Session state; the worker writes the stored-object fields under state_.
    orvel::Mutex state_;
    int32_t showWithApp_ ORVEL_GUARDED_BY(state_) = 2;
    bool viewerOpened_ ORVEL_GUARDED_BY(state_) = false;
    ReceivedObjectList receivedObjects_;  // locks itself
    std::filesystem::path destination_ ORVEL_GUARDED_BY(state_);
    std::filesystem::path cameraFolder_ ORVEL_GUARDED_BY(state_);
    std::filesystem::path lastStoredFile_ ORVEL_GUARDED_BY(state_);
    std::filesystem::path lockFilePath_ ORVEL_GUARDED_BY(state_);
    UniqueFd lockFile_ ORVEL_GUARDED_BY(state_);
    std::string deviceID_ ORVEL_GUARDED_BY(state_);
    // The console user when the session began: the destination is this
    // user's, so every picture stored into it is this user's, also after a
    // logout in the middle of the transfer.
    std::optional<orvel::UserAccount> sessionUser_ ORVEL_GUARDED_BY(state_);
    std::optional<orvel::UserAccount> SessionUser();
    // Whether the session's user is still the one at the console (programs
    // are started only for a user who is logged in).
    bool SessionUserIsAtTheConsole(const std::optional<orvel::UserAccount>& sessionUser);
    std::optional<Completion> pendingCompletion_ ORVEL_GUARDED_BY(state_);
    // Hands an action to the run loop of the thread that created the session:
    // the host turns it until the commit callback has run there.
    std::function<void(std::function<void()>)> performOnHostLoop_;
    StoreNaming naming_;
    // Worker only: whether blocks can be inserted, per file system of the host's received files.
    std::map<dev_t, bool> insertsBlocks_;
    // Worker only (and Release once the worker ended): files stored as a second
    // name of their received file, whose marks go once the host let go of its
    // name (which it may remove a moment after the callback).
    struct LinkedStore {
        UniqueFd file;
        std::filesystem::path path;
    };
    std::deque<LinkedStore> linkedStores_;
    void RememberLinkedStore(int file, const std::filesystem::path& path);
    // Asked once per file system (InsertsBlocksIn), for the received file's.
    bool InsertsBlocksOnTheFileSystemOf(const std::filesystem::path& received,
                                        const std::function<int(int, uint64_t)>& insert);
    void ForgetLinkedStoreMarks();
    // Worker only: the folders whose new names SyncStoredNames makes durable.
    std::set<std::filesystem::path> unsyncedFolders_;
    // The folder of a name stored now, or by an earlier process that may have
    // been killed before its folder sync.
    void NoteStoredName(const std::filesystem::path& stored);
    // The host's folders of received files already rid of stamp leftovers.
    std::set<std::filesystem::path> sweptReceivedFolders_ ORVEL_GUARDED_BY(state_);
    std::unique_ptr<COvtTransferOperationQueue> queue_;
};

}  // namespace ovt
