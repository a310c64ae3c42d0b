// Storing one received object: the camera's folder inside the destination, the
// metadata stamp, the copy under a free name, the hand-over to the console
// user and the chosen viewer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <memory>

#include <OvbKestonRTL/COvvStringData.h>
#include <OvbKestonRTL/OvvPathFunctions.h>
#include <OvbKestonRTL/OvvResultCodes.h>

#include "ConsoleUser.h"
#include "CopyToDestination.h"
#include "FolderNotice.h"
#include "MetadataStamp.h"
#include "PendingFile.h"
#include "Retry.h"
#include "StoragePlugin.h"
#include "StoredMark.h"
#include "StoredName.h"
#include "TextConversion.h"

namespace ovt {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kStored = 0;
constexpr uint32_t kNotStored = 3;
constexpr std::size_t kMaxPathBytes = 4095;
constexpr int kViewerAttempts = 7;
constexpr std::size_t kMaxLinkedStores = 64;

// JPEG, TIFF and the maker's raw pictures carry the stamp; nothing else does.
bool IsStampable(const std::string& fileName) {
    COvvStringData name;
    if (!OvvSucceeded(name.InitWithUtf8(fileName.c_str()))) return false;
    const eOvvFileType type = OvvPathFindExtensionType(name, false);
    return type == kOvvFileTypeJpeg || type == kOvvFileTypeTiff || type == kOvvFileTypeRaw;
}

// The camera's sub-folder of the destination, made when missing. An object
// without a camera folder goes into the destination itself.
UniqueFd OpenCameraFolder(const fs::path& destination, const std::string& folderName, fs::path& path) {
    UniqueFd parent(open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) return {};
    if (folderName.empty()) {
        path = destination;
        return parent;
    }
    const std::string name = SafeComponent(folderName);
    if (mkdirat(parent.get(), name.c_str(), 0755) == 0) {
        // A new folder must outlive a crash as surely as the pictures stored in it.
        fsync(parent.get());
    } else if (errno != EEXIST) {
        return {};
    }
    UniqueFd folder(openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder) path = destination / name;
    return folder;
}

}  // namespace

uint32_t COvtStoragePlugin::StoreObject(const STSVRPL_OBJINFO& object, const char16_t* tempPath) {
    ForgetLinkedStoreMarks();
    const fs::path received = Utf16ToUtf8(tempPath, kMaxPathBytes);
    COvtConsoleUser user(environment_.consoleUser());
    const auto entry = receivedObjects_.Find(object.path);
    if (!entry || received.empty()) return kNotStored;

    fs::path destination;
    int32_t showWithApp;
    {
        orvel::MutexLock guard(state_);
        destination = destination_;
        showWithApp = showWithApp_;
    }
    fs::path cameraPath;
    UniqueFd camera;
    {
        ConsoleUserScope as(user);
        Retry(environment_.retryPause, [&] {
            camera = OpenCameraFolder(destination, entry->folderName, cameraPath);
            return static_cast<bool>(camera);
        });
    }
    if (!camera) return kNotStored;
    bool sweepReceivedFolder = false;
    {
        orvel::MutexLock guard(state_);
        cameraFolder_ = cameraPath;
        sweepReceivedFolder = sweptReceivedFolders_.insert(received.parent_path()).second;
    }
    if (sweepReceivedFolder) RemoveLeftoverStampCopies(received.parent_path());

    const UniqueFd source(open(received.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source) return kNotStored;
    if (const auto earlier = StoredEarlier(source.get())) {
        // A second name of this very file: its mark goes once the host let go.
        std::error_code error;
        if (fs::equivalent(*earlier, received, error)) RememberLinkedStore(source.get(), *earlier);
        return kStored;
    }
    // Named by a link, and killed before the mark: stored all the same.
    if (const auto named = StoredAsLinkIn(camera.get(), source.get())) {
        MarkStored(source.get(), cameraPath / *named);
        RememberLinkedStore(source.get(), cameraPath / *named);
        return kStored;
    }

    // The stamp reads the storage server's file, with the process's rights; it
    // writes the stamped picture later, straight into the stored file.
    std::unique_ptr<MetadataStamp> stamp;
    if (IsStampable(entry->fileName)) {
        const std::time_t now = environment_.now ? environment_.now() : std::time(nullptr);
        Retry(environment_.retryPause, [&] {
            stamp = std::make_unique<MetadataStamp>();
            const unsigned int result = stamp->Open(received, now);
            if (OvvSucceeded(result)) return true;
            stamp.reset();
            return result == kStampNotStamped;
        });
    }
    CopyOutcome copy;
    {
        ConsoleUserScope as(user);
        CopyRequest request{source.get(), camera.get(), SafeComponent(entry->fileName), {}, {}, {}};
        if (stamp) {
            request.writeStamped = [&](const std::string& temporaryName) {
                return OvvSucceeded(stamp->SaveTo(cameraPath / temporaryName));
            };
        } else {
            // Stored as it is: on the host's file system the received file
            // itself takes a second name, so its bytes are written only once.
            request.linkSource = [&](int folder) {
                // Only into a folder where the console user may add a file.
                if (faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0) return PendingFile();
                ProcessUserScope asProcess(user);  // the host's file is out of the user's reach
                PendingFile linked = PendingFile::Link(folder, source.get());
                // The user's before it is named, as a file the user made would be.
                if (linked) user.GiveToConsoleUser(linked.Fd());
                return linked;
            };
        }
        // lastBaseName_ belongs to the worker alone.
        Retry(environment_.retryPause, [&] {
            request.freeBytes = environment_.freeBytes(camera.get());
            copy = CopyToDestination(request, lastBaseName_);
            return copy.result != CopyResult::Failed;
        });
    }
    if (copy.result != CopyResult::Copied) return kNotStored;
    // Marked first: from its rename on, a kill must not lead to a second copy.
    const fs::path stored = cameraPath / copy.storedName;
    MarkStored(source.get(), stored);
    if (copy.linked) RememberLinkedStore(copy.stored.get(), stored);
    user.GiveToConsoleUser(copy.stored.get());
    NotifyFolderChanged(camera.get());
    {
        orvel::MutexLock guard(state_);
        lastStoredFile_ = stored;
    }

    if (const auto program = launcher_->ChosenProgram(showWithApp)) {
        // The viewer gets the file once the folder shows it.
        Retry(environment_.retryPause, [&] {
            struct stat item {};
            return fstatat(camera.get(), copy.storedName.c_str(), &item, 0) == 0;
        });
        const bool opened = Retry(
            environment_.retryPause, [&] { return launcher_->Open(*program, stored, user.Account()); },
            kViewerAttempts);
        orvel::MutexLock guard(state_);
        viewerOpened_ = opened;
    }
    return kStored;
}

void COvtStoragePlugin::RememberLinkedStore(int file, const fs::path& path) {
    // A host that never lets go must not make the list grow: the oldest keep their marks.
    if (linkedStores_.size() >= kMaxLinkedStores) linkedStores_.pop_front();
    UniqueFd kept(fcntl(file, F_DUPFD_CLOEXEC, 0));
    if (kept) linkedStores_.push_back({std::move(kept), path});
}

void COvtStoragePlugin::ForgetLinkedStoreMarks() {
    std::erase_if(linkedStores_,
                  [](const LinkedStore& linked) { return ForgetMarkOfLink(linked.file.get(), linked.path); });
}

std::filesystem::path COvtStoragePlugin::LastStoredFile() {
    orvel::MutexLock guard(state_);
    return lastStoredFile_;
}

}  // namespace ovt
