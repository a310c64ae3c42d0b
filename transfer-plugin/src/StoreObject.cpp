// Storing one received object: the camera's folder inside the destination, the
// metadata stamp (in the received file itself where its file system allows,
// else into a copy, which shares the received file's blocks where it can), the
// stored file under a free name, the hand-over to the console user and the
// chosen viewer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

#include <OvbKestonRTL/COvvStringData.h>
#include <OvbKestonRTL/OvvPathFunctions.h>
#include <OvbKestonRTL/OvvResultCodes.h>
#include <orvel/log.h>

#include "ConsoleUser.h"
#include "CopyToDestination.h"
#include "FolderNotice.h"
#include "MetadataStamp.h"
#include "PendingFile.h"
#include "Retry.h"
#include "StampInPlace.h"
#include "StampLayout.h"
#include "StoragePlugin.h"
#include "StoredMark.h"
#include "StoredName.h"
#include "TextConversion.h"
#include "TextLimits.h"

namespace ovt {
namespace {

namespace fs = std::filesystem;

constexpr int kViewerAttempts = 7;
constexpr std::size_t kMaxLinkedStores = 64;

uint32_t NotStored(const fs::path& received, const std::string& reason) {
    NoteNotStored(received, reason);
    return STSVRPL_NOT_STORED;
}

// JPEG, TIFF and the maker's raw pictures carry the stamp; nothing else does.
bool IsStampable(const std::string& fileName) {
    COvvStringData name;
    if (!OvvSucceeded(name.InitWithUtf8(fileName.c_str()))) return false;
    const eOvvFileType type = OvvPathFindExtensionType(name, false);
    return type == kOvvFileTypeJpeg || type == kOvvFileTypeTiff || type == kOvvFileTypeRaw;
}

// The head a stamp in place inserts, the old head it saves (both at most the
// stamped stretch and the new bytes) and the margin: else the picture is copied,
// if there is room for that.
bool HasRoomToStampInPlace(int folder, const std::vector<StampStep>& steps,
                           const PluginEnvironment& environment) {
    uint64_t stretch = 0;
    uint64_t written = 0;
    for (const StampStep& step : steps) {
        stretch = std::max(stretch, step.to);
        written += step.bytes.size();
    }
    const auto free = environment.freeBytes(folder);
    return free && *free >= 2 * (stretch + written) + kRoomMargin;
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
    // The session's user, not the console's of the moment: a logout in the
    // middle of a transfer must not leave pictures of root's in her folder.
    COvtConsoleUser user(SessionUser());
    const auto entry = receivedObjects_.Find(object.path);
    if (received.empty()) return STSVRPL_NOT_STORED;
    if (!entry) return NotStored(received, "the object was not announced to the plug-in");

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
    if (!camera)
        return NotStored(received, "the camera folder in " + destination.string() + " cannot be opened");
    bool sweepReceivedFolder = false;
    {
        orvel::MutexLock guard(state_);
        cameraFolder_ = cameraPath;
        sweepReceivedFolder = sweptReceivedFolders_.insert(received.parent_path()).second;
    }
    if (sweepReceivedFolder) RemoveLeftoverStampCopies(received.parent_path());

    const UniqueFd source(open(received.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source) return NotStored(received, "the received file cannot be read");
    // The host's file, to stamp it in place and to mend a stamp a kill cut short.
    const UniqueFd writable(
        open(("/proc/self/fd/" + std::to_string(source.get())).c_str(), O_RDWR | O_CLOEXEC));
    // Stored before, and the stored file is still the one made of this very file.
    if (const auto earlier = StoredEarlier(source.get())) {
        // A second name of this very file: its mark goes once the host let go.
        std::error_code error;
        if (fs::equivalent(*earlier, received, error)) {
            // Named and marked, the stamp was finished; a kill may have come before its mark went.
            if (writable) ForgetStampMark(writable.get());
            RememberLinkedStore(source.get(), *earlier);
        }
        NoteStoredName(*earlier);
        return STSVRPL_STORED;
    }
    // A copy named, and a kill or a power cut before the mark above.
    if (const auto named = StoredBeforeItsMark(source.get())) {
        NoteStoredName(*named);
        return STSVRPL_STORED;
    }
    // Handed over again after a kill in the middle of an in-place stamp: the
    // received picture is put back, or a finished stamp is stored as it is.
    // Only a picture is stamped: on any other file a stamp's mark is none of ours.
    const bool stampable = IsStampable(entry->fileName);
    bool stampedInPlace = false;
    if (writable && stampable) {
        const Recovery recovery = RecoverStamp(writable.get());
        if (recovery == Recovery::Failed)
            return NotStored(received, "a stamp cut short in the received file cannot be undone");
        if (recovery == Recovery::Unmatched) {
            orvel::logFormatted(orvel::LogLevel::Warning,
                                "OvtTarrow3: %s carries a stamp's mark that does not fit it; stored as it is",
                                orvel::escapedForLog(received.native()).c_str());
        }
        stampedInPlace = recovery == Recovery::Stamped;
    }

    // The stamp reads the storage server's file, with the process's rights; it
    // writes the stamped picture later, into the received file itself or
    // straight into the stored file.
    std::unique_ptr<MetadataStamp> stamp;
    if (stampable && !stampedInPlace) {
        const std::time_t now = environment_.now ? environment_.now() : std::time(nullptr);
        Retry(environment_.retryPause, [&] {
            stamp = std::make_unique<MetadataStamp>();
            const unsigned int result = stamp->Open(received, now);
            if (OvvSucceeded(result)) return true;
            stamp.reset();
            if (result != kStampNotStamped) return false;
            orvel::logFormatted(orvel::LogLevel::Info,
                                "OvtTarrow3: %s stored without the stamp: it asks for none, or the imaging "
                                "library does not rewrite its metadata",
                                orvel::escapedForLog(received.native()).c_str());
            return true;
        });
    }
    // Named by a link, and killed before the mark: stored all the same, when
    // the link holds what the store would write (stamped, or not to be stamped).
    std::optional<std::string> otherName = StoredAsLinkIn(camera.get(), source.get());
    if (otherName && (stampedInPlace || !stamp)) {
        if (stampedInPlace && writable) ForgetStampMark(writable.get());
        MarkStored(source.get(), cameraPath / *otherName, source.get());
        RememberLinkedStore(source.get(), cameraPath / *otherName);
        NoteStoredName(cameraPath / *otherName);
        return STSVRPL_STORED;
    }
    CopyOutcome copy;
    {
        ConsoleUserScope as(user);
        CopyRequest request{source.get(), camera.get(), SafeComponent(entry->fileName), {}, {}, {}, {}, {}};
        if (stamp) {
            request.writeStamped = [&](const std::string& temporaryName, int file) {
                // Stamped in place already: copied as it is.
                if (stampedInPlace) return false;
                // Where the copy may share the received file's blocks, only the head is written.
                std::vector<StampStep> steps;
                if (OvvSucceeded(stamp->Plan(steps)) && StampIntoSharedCopy(source.get(), file, steps))
                    return true;
                return OvvSucceeded(stamp->SaveTo(cameraPath / temporaryName));
            };
            request.stampInPlace = [&](int folder, bool& spoiled) {
                // A file with a name of its own in the user's folder keeps its bytes.
                if (!writable || otherName || faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0)
                    return PendingFile();
                ProcessUserScope asProcess(user);
                PendingFile linked = PendingFile::Link(folder, source.get());
                if (!linked) return PendingFile();
                // A try before may have left its mark (a failure midway not undone then).
                const Recovery earlier = RecoverStamp(writable.get());
                if (earlier == Recovery::Failed) {
                    spoiled = true;
                    return PendingFile();
                }
                stampedInPlace = stampedInPlace || earlier == Recovery::Stamped;
                if (!stampedInPlace) {
                    std::vector<StampStep> steps;
                    if (!OvvSucceeded(stamp->Plan(steps))) return PendingFile();
                    if (!HasRoomToStampInPlace(folder, steps, environment_)) return PendingFile();
                    const InsertRange insert =
                        environment_.insertRange ? InsertRange(environment_.insertRange) : InsertAtStart;
                    const auto insertsBlocks = [&] {
                        return InsertsBlocksOnTheFileSystemOf(received, insert);
                    };
                    switch (StampInPlace(writable.get(), steps, insert, insertsBlocks)) {
                        case InPlace::Stamped:
                            stampedInPlace = true;
                            break;
                        case InPlace::Unchanged:
                            return PendingFile();
                        case InPlace::HalfStamped:
                            spoiled = true;
                            return PendingFile();
                    }
                }
                user.GiveToConsoleUser(linked.Fd());
                return linked;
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
        request.beforeNaming = [&](const std::string& name, int file) {
            ProcessUserScope asProcess(user);  // the host's file is out of the user's reach
            MarkStoring(source.get(), cameraPath / name, file);
        };
        // naming_ belongs to the worker alone (its stores take turns).
        Retry(environment_.retryPause, [&] {
            request.freeBytes = environment_.freeBytes(camera.get());
            copy = CopyToDestination(request, naming_);
            return copy.result != CopyResult::Failed;
        });
    }
    if (copy.result == CopyResult::NoRoom) {
        return NotStored(received, "no room: " + std::to_string(copy.neededBytes) + " bytes free needed in " +
                                       cameraPath.string() + ", " + std::to_string(copy.freeBytes) + " free");
    }
    if (copy.result != CopyResult::Copied)
        return NotStored(received, "it could not be written into " + cameraPath.string());
    // Marked first: from its rename on, a kill must not lead to a second copy.
    // The stamp's mark goes after it: both then share one attribute block,
    // which is freed once, with the last mark, instead of twice.
    const fs::path stored = cameraPath / copy.storedName;
    NoteStoredName(stored);
    MarkStored(source.get(), stored, copy.stored.get());
    if (stampedInPlace && writable) ForgetStampMark(writable.get());
    if (copy.linked) RememberLinkedStore(copy.stored.get(), stored);
    user.GiveToConsoleUser(copy.stored.get());
    const bool userIsHere = SessionUserIsAtTheConsole(user.Account());
    if (!user.Account()) {
        // Nobody at the console when the session began: the picture lands in the storage
        // server's own user's folders, where nobody may look; the journal says where.
        orvel::logFormatted(
            orvel::LogLevel::Warning,
            "OvtTarrow3: nobody was logged in at the console when the session began; %s stored in %s, a "
            "folder of the storage server's own user",
            copy.storedName.c_str(), cameraPath.c_str());
    } else if (!userIsHere) {
        orvel::logFormatted(orvel::LogLevel::Info,
                            "OvtTarrow3: %s stored in %s and given to %s, who is no longer logged in at the "
                            "console; no program is started for it",
                            copy.storedName.c_str(), orvel::escapedForLog(cameraPath.string()).c_str(),
                            orvel::escapedForLog(user.Account()->name).c_str());
    }
    NotifyFolderChanged(camera.get());
    {
        orvel::MutexLock guard(state_);
        lastStoredFile_ = stored;
    }

    if (const auto program =
            userIsHere || !user.Account() ? launcher_->ChosenProgram(showWithApp) : std::nullopt) {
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
    return STSVRPL_STORED;
}

bool COvtStoragePlugin::InsertsBlocksOnTheFileSystemOf(const fs::path& received,
                                                       const std::function<int(int, uint64_t)>& insert) {
    struct stat info {};
    if (stat(received.c_str(), &info) != 0) return true;
    const auto known = insertsBlocks_.find(info.st_dev);
    if (known != insertsBlocks_.end()) return known->second;
    const UniqueFd folder(open(received.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const bool inserts = !folder || InsertsBlocksIn(folder.get(), insert);
    insertsBlocks_.emplace(info.st_dev, inserts);
    return inserts;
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

void COvtStoragePlugin::NoteStoredName(const fs::path& stored) {
    try {
        unsyncedFolders_.insert(stored.parent_path());
    } catch (...) {
        // No room to note it: synced here and now.
        const UniqueFd folder(open(stored.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder) fsync(folder.get());
    }
}

void COvtStoragePlugin::SyncStoredNames() {
    for (const fs::path& path : unsyncedFolders_) {
        const UniqueFd folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder || fsync(folder.get()) != 0)
            orvel::logFormatted(orvel::LogLevel::Warning,
                                "OvtTarrow3: the folder %s could not be synced (%s); a power cut may lose "
                                "the names of the pictures just stored in it",
                                orvel::escapedForLog(path.string()).c_str(), strerror(errno));
    }
    unsyncedFolders_.clear();
}

std::filesystem::path COvtStoragePlugin::LastStoredFile() {
    orvel::MutexLock guard(state_);
    return lastStoredFile_;
}

}  // namespace ovt
