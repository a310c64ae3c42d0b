#include "StoragePlugin.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <new>

#include <orvel/file_lock.h>
#include <orvel/paths.h>

#include "ConsoleUser.h"
#include "PendingFile.h"
#include "Preferences.h"
#include "StorePlaces.h"
#include "StoredName.h"
#include "TextConversion.h"
#include "TextLimits.h"

namespace ovt {
namespace {

namespace fs = std::filesystem;

COvtStoragePlugin* CoreOf(STSVRPL_PLUGIN* plugin) {
    return plugin ? reinterpret_cast<OvtPluginHandle*>(plugin)->core : nullptr;
}

// The slots are called by the host: an exception ends in a failure code here, never in the host.
void SlotRelease(STSVRPL_PLUGIN* plugin) noexcept {
    try {
        if (auto* core = CoreOf(plugin)) core->Release(plugin);
    } catch (...) {
    }
}

uint32_t SlotGetVersion(STSVRPL_PLUGIN*) noexcept { return STSVRPL_INTERFACE_VERSION; }

int32_t SlotQueryObject(STSVRPL_PLUGIN* plugin, const STSVRPL_OBJINFO* object, uint8_t* accepted) noexcept {
    try {
        auto* core = CoreOf(plugin);
        return core ? core->QueryObject(object, accepted) : STSVRPL_INVALID_ARGUMENT;
    } catch (...) {
        return STSVRPL_FAILED;
    }
}

int32_t SlotTransferObject(STSVRPL_PLUGIN* plugin, const STSVRPL_OBJINFO* object, const char16_t* tempPath,
                           STSVRPL_OBJECT_CALLBACK callback, void* context) noexcept {
    try {
        auto* core = CoreOf(plugin);
        return core ? core->TransferObject(plugin, object, tempPath, callback, context)
                    : STSVRPL_INVALID_ARGUMENT;
    } catch (...) {
        return STSVRPL_FAILED;
    }
}

void SlotCommit(STSVRPL_PLUGIN* plugin, STSVRPL_COMMIT_CALLBACK callback, void* context) noexcept {
    try {
        if (auto* core = CoreOf(plugin)) core->Commit(plugin, callback, context);
    } catch (...) {
    }
}

constexpr STSVRPL_PLUGIN_VFT kFunctionTable = {
    SlotRelease, SlotGetVersion, SlotQueryObject, SlotTransferObject, SlotCommit,
};

bool Exists(const fs::path& path) {
    struct stat item {};
    return !path.empty() && stat(path.c_str(), &item) == 0;
}

}  // namespace

COvtStoragePlugin::COvtStoragePlugin(PluginEnvironment environment) : environment_(std::move(environment)) {}

COvtStoragePlugin::~COvtStoragePlugin() { queue_.reset(); }

COvtStoragePlugin& COvtStoragePlugin::Instance() {
    // Never destroyed: the host may call in while the process ends.
    static auto* core = new COvtStoragePlugin(PluginEnvironment::System());
    return *core;
}

STSVRPL_RESULT COvtStoragePlugin::CreateEntry(COvtStoragePlugin& (*core)(), STSVRPL_PLUGIN** plugin,
                                              const STSVRPL_CREATE_INFO* info) noexcept {
    STSVRPL_PLUGIN* created = nullptr;
    try {
        created = core().Create(info);
    } catch (...) {
        created = nullptr;
    }
    if (plugin != nullptr) *plugin = created;
    return created != nullptr ? STSVRPL_OK : STSVRPL_FAILED;
}

STSVRPL_PLUGIN* COvtStoragePlugin::Create(const STSVRPL_CREATE_INFO* info) {
    // Owned until the set-up is through: a later step that throws must not leak it.
    auto handle = std::make_unique<OvtPluginHandle>(OvtPluginHandle{{&kFunctionTable}, this});
    COvtConsoleUser user(environment_.consoleUser());
    {
        orvel::MutexLock guard(state_);
        sessionUser_ = user.Account();
    }
    if (environment_.performOnHostLoop) {
        performOnHostLoop_ = environment_.performOnHostLoop;
    } else {
        performOnHostLoop_ = [loop = &orvel::RunLoop::current()](std::function<void()> action) {
            loop->perform(std::move(action));
        };
    }
    launcher_ = std::make_unique<ViewerLauncher>(ReadViewerCommands(environment_.viewerConfiguration));
    {
        ConsoleUserScope as(user);
        orvel::MutexLock guard(state_);
        viewerOpened_ = false;
        destination_.clear();
        receivedObjects_.Clear();
        TakeLockFile(user.Account());
        showWithApp_ = kShowInNeither;
        // A creation record without a device ID keeps the previous session's.
        if (info && info->deviceID) {
            const std::string deviceID = Utf16ToUtf8(info->deviceID, kMaxDeviceIdBytes);
            deviceID_ = deviceID.empty() ? "" : SafeComponent(deviceID);
        }
        destination_ = ReadDestination(user.Account(), showWithApp_);
        sweptReceivedFolders_.clear();
        RemoveLeftoverPendingFiles(destination_);
        if (!lockFilePath_.empty())
            SweepEarlierDestinations(lockFilePath_.parent_path() / kPlacesFileName, destination_);
    }
    queue_ = std::make_unique<COvtTransferOperationQueue>(
        [this](const STSVRPL_OBJINFO& object, const char16_t* tempPath) {
            return StoreObject(object, tempPath);
        },
        [this] { SyncStoredNames(); }, [this] { CompleteCommit(); });
    return &handle.release()->base;
}

fs::path COvtStoragePlugin::ReadDestination(const std::optional<orvel::UserAccount>& user,
                                            int32_t& showWithApp) {
    const auto places = PreferencePlacesOf(user ? user->uid : getuid());
    if (!places) return {};
    const DestinationChoice choice =
        ReadPreferences(places->preferences, places->pictures, deviceID_, showWithApp);
    showWithApp = choice.showWithApp;
    return choice.destination;
}

// The lock is held from create to release; a second storage server's create
// waits here until the first session ends.
void COvtStoragePlugin::TakeLockFile(const std::optional<orvel::UserAccount>& user) {
    if (lockFilePath_.empty()) {
        const auto folders = orvel::paths::userFolders(user ? user->uid : getuid());
        if (!folders || folders->temporary.empty()) return;
        mkdir(folders->temporary.c_str(), 0700);
        lockFilePath_ = folders->temporary / kLockFileName;
    }
    UniqueFd fd(open(lockFilePath_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return;
    if (orvel::lockFile(fd.get(), true) != orvel::FileLock::Taken) return;
    lockFile_ = std::move(fd);
}

std::optional<orvel::UserAccount> COvtStoragePlugin::SessionUser() {
    orvel::MutexLock guard(state_);
    return sessionUser_;
}

bool COvtStoragePlugin::SessionUserIsAtTheConsole(const std::optional<orvel::UserAccount>& sessionUser) {
    if (!sessionUser) return false;
    const auto present = environment_.consoleUser();
    return present && present->uid == sessionUser->uid;
}

int32_t COvtStoragePlugin::QueryObject(const STSVRPL_OBJINFO* object, uint8_t* accepted) {
    if (object == nullptr || accepted == nullptr) return STSVRPL_INVALID_ARGUMENT;
    COvtConsoleUser user(SessionUser());
    ConsoleUserScope as(user);
    orvel::MutexLock guard(state_);
    if (!Exists(destination_)) {
        // Only makes the folders again; the session keeps its destination and choice.
        int32_t ignoredChoice = showWithApp_;
        ReadDestination(user.Account(), ignoredChoice);
    }
    const ReceivedObjectRecord record{object->path, object->captureDate, object->size};
    receivedObjects_.Add(&record, 1);
    *accepted = 1;
    return STSVRPL_OK;
}

int32_t COvtStoragePlugin::TransferObject(STSVRPL_PLUGIN* plugin, const STSVRPL_OBJINFO* object,
                                          const char16_t* tempPath, STSVRPL_OBJECT_CALLBACK callback,
                                          void* context) {
    if (object == nullptr || tempPath == nullptr) return STSVRPL_INVALID_ARGUMENT;
    // Without a queue no callback would ever come: the file stays the host's.
    if (!queue_) return STSVRPL_FAILED;  // no session
    queue_->Push(plugin, object, tempPath, callback, context);
    return STSVRPL_OK;
}

void COvtStoragePlugin::Commit(STSVRPL_PLUGIN* plugin, STSVRPL_COMMIT_CALLBACK callback, void* context) {
    {
        orvel::MutexLock guard(state_);
        pendingCompletion_ = Completion{plugin, callback, context};
    }
    if (queue_) queue_->Commit();
}

// Runs on the worker when the queue went idle after a commit. The completion is
// taken on the host's loop, not here: when the worker goes idle again after a
// second commit before the host turned its loop, the first action finds the
// second completion and the second action finds none, so only the second runs.
void COvtStoragePlugin::CompleteCommit() {
    performOnHostLoop_([this] {
        receivedObjects_.Clear();
        std::optional<Completion> completion;
        {
            orvel::MutexLock guard(state_);
            completion.swap(pendingCompletion_);
        }
        if (completion && completion->callback) completion->callback(completion->plugin, completion->context);
    });
}

void COvtStoragePlugin::Release(STSVRPL_PLUGIN* plugin) {
    // Every queued store finishes (with its callback) before the session ends.
    queue_.reset();
    ForgetLinkedStoreMarks();
    linkedStores_.clear();
    delete reinterpret_cast<OvtPluginHandle*>(plugin);

    COvtConsoleUser user(SessionUser());
    fs::path reveal;
    {
        ConsoleUserScope as(user);
        orvel::MutexLock guard(state_);
        const bool viewerChosen = showWithApp_ == 0 || showWithApp_ == 1;
        if ((!viewerChosen || !viewerOpened_) && Exists(cameraFolder_)) reveal = cameraFolder_;
        lockFile_.reset();
    }
    // A user who logged out meanwhile gets no window.
    if (!reveal.empty() && launcher_ && (!user.Account() || SessionUserIsAtTheConsole(user.Account())))
        launcher_->Reveal(reveal, user.Account());
}

}  // namespace ovt
