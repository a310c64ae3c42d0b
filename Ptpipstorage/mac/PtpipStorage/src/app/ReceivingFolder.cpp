#include "ReceivingFolder.h"

#include "FNFileUtils.h"
#include "FNLogger.h"
#include "FNStringConvert.h"
#include "TempFileName.h"
#include "orvel/file_name.h"
#include "orvel/log.h"
#include "orvel/rename_without_replacing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <set>
#include <string>

namespace storage {

namespace {

using State = FNObjectRecord::State;

// A received file may be longer than the object: the plug-in stamps in place
// (its head saved at the end, blocks inserted at the start) and, killed midway,
// puts it back when it is handed over again.
bool IsWhole(const FNWideString& path, uint32_t size) {
    struct stat info {};
    return ::lstat(NativePath(path).Text(), &info) == 0 && S_ISREG(info.st_mode) &&
           uint64_t(info.st_size) >= size;
}

// The names of the records in the temporary folder: of each record file, and
// of each temporary file, which may bear its record.
std::vector<FNWideString> RecordNames(const FNWideString& folder) {
    std::set<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(NativePath(folder).Text()), ::closedir);
    if (!dir) return {};
    while (const dirent* entry = ::readdir(dir.get())) {
        const size_t length = std::strlen(entry->d_name);
        if (length > 4 && (std::strcmp(entry->d_name + length - 4, ".rec") == 0 ||
                           std::strcmp(entry->d_name + length - 4, ".tmp") == 0))
            names.insert(std::string(entry->d_name, length - 4) + ".rec");
    }
    std::vector<FNWideString> records;
    for (const std::string& name : names) records.emplace_back(name.c_str());
    return records;
}

struct FileInfo {
    bool exists = false;
    uint64_t size = 0;
    int64_t modified = 0;
};

FileInfo Stat(const FNWideString& path) {
    struct stat info {};
    FileInfo file;
    if (::lstat(NativePath(path).Text(), &info) != 0 || !S_ISREG(info.st_mode)) return file;
    file.exists = true;
    file.size = uint64_t(info.st_size);
    file.modified = int64_t(info.st_mtime);
    return file;
}

// Removes a partial file and its record unless someone is receiving into it
// (false then).
bool RemovePartial(const FNWideString& tempPath, const FNWideString& recordPath) {
    int fd = ::open(NativePath(tempPath).Text(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    DeleteItem(tempPath);
    DeleteItem(recordPath);
    if (fd >= 0) ::close(fd);
    return true;
}

// How long the partial files a look left are trusted to stay as they were,
// but for what this session does: another camera's server may add to them.
constexpr auto kLookAgainAfter = std::chrono::minutes(1);

// How long a stored record waits for the session's next received record to
// make it durable before the settling thread syncs it itself.
constexpr auto kLongestRide = std::chrono::milliseconds(250);

bool SyncContent(const FNWideString& path) {
    int fd = ::open(NativePath(path).Text(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Whether the content of each object's record is synced.
std::vector<bool> SyncRecordsOf(const std::vector<FNWideString>& tempPaths) {
    std::vector<bool> synced;
    for (const FNWideString& tempPath : tempPaths) synced.push_back(SyncContent(RecordPathFor(tempPath)));
    return synced;
}

// A record's content and name (or its removal) made durable.
bool MakeDurable(const FNWideString& recordPath) {
    return SyncContent(recordPath) && SyncFolder(ParentPath(recordPath));
}

// The camera's file name of an object, safe as one name in a folder, or empty.
std::string CameraFileName(const FNWideString& objectPath) {
    constexpr size_t kMaxName = 240;  // room for a suffix within a name's 255 bytes
    return orvel::fileNameFrom(NativePath(FileNamePart(objectPath)).Text(), kMaxName, "");
}

// A stored object's received file goes, its record attributes first: the
// stored picture may be the same file under another name.
void DeleteStoredFile(const FNWideString& tempPath) {
    RemoveRecordFromFile(tempPath);
    DeleteItem(tempPath);
}

// `name` with "_<n>" before its extension.
std::string Numbered(const std::string& name, int n) {
    const size_t dot = name.rfind('.');
    const size_t at = dot == std::string::npos || dot == 0 ? name.size() : dot;
    return name.substr(0, at) + "_" + std::to_string(n) + name.substr(at);
}

// Why the plug-in did not store the file, as it noted on the file (the
// attribute goes: the file is the host's again).
std::string NotStoredReason(const FNString& path) {
    constexpr char kReason[] = "user.orvel.notStored";
    std::string reason(1024, '\0');
    const ssize_t size = ::getxattr(path.Text(), kReason, reason.data(), reason.size());
    if (size <= 0) return "";
    ::removexattr(path.Text(), kReason);
    reason.resize(size_t(size));
    return reason;
}

// A received file the plug-in could not store goes aside instead of being
// lost, under the camera's file name (a number added only when that is
// taken), so that a person can move it without renaming it.
void KeepNotStored(const FNWideString& path, const std::string& cameraName, std::string reason) {
    const FNString native = NativePath(path);
    if (reason.empty()) reason = NotStoredReason(native);
    if (reason.empty()) reason = "the plug-in gave no reason";
    FNWideString folder = NotStoredFolder();
    const std::string own =
        cameraName.empty() ? std::string(NativePath(FileNamePart(path)).Text()) : cameraName;
    // Made again when it is missing; another server making it at the same moment is fine.
    if (!folder.IsEmpty() && (CreateFolder(folder) || ItemExists(folder))) {
        const std::string into = NativePath(folder).Text();
        constexpr int kMaxNumber = 9999;
        for (int n = 0; n <= kMaxNumber; ++n) {
            const std::string target = into + "/" + (n == 0 ? own : Numbered(own, n));
            // No claim of the name: nothing sweeps the folder for one a kill left.
            errno = orvel::renameWithoutReplacing(AT_FDCWD, native.Text(), AT_FDCWD, target).error;
            if (errno == 0) {
                RemoveRecordFromFile(FNWideString(target.c_str()));
                FN_LOG_ERROR("ImportObjectCallback : not stored (%s), kept as '%s'", reason.c_str(),
                             target.c_str());
                // The file log is written only when it exists: the journal tells the user where it
                // is, and that it takes root to get it back (the README says how).
                orvel::logFormatted(orvel::LogLevel::Warning,
                                    "OvPtpipStorage: a picture could not be stored (%s); kept as %s in %s, a "
                                    "folder only root may read",
                                    reason.c_str(), target.c_str(), into.c_str());
                return;
            }
            if (errno != EEXIST) break;
        }
    }
    FN_LOG_ERROR("ImportObjectCallback : not stored (%s), left as '%s'", reason.c_str(), native.Text());
    orvel::logFormatted(orvel::LogLevel::Warning,
                        "OvPtpipStorage: a picture could not be stored (%s); left as %s", reason.c_str(),
                        native.Text());
}

}  // namespace

FNWideString NotStoredFolder() {
    FNWideString folder = TemporaryFolder();
    return folder.IsEmpty() ? folder : JoinPath(folder, FNWideString(L"NotStored"));
}

int OpenForReceiving(const FNWideString& tempPath) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = OpenDataFork(tempPath);
        if (fd < 0) return -1;
        struct stat info {};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &info) == 0 && info.st_nlink > 0) return fd;
        ::close(fd);  // removed between the open and the lock: once more
    }
    return -1;
}

FNReceivingFolder::Entry FNReceivingFolder::For(const FNWideString& path, const FNWideString& captureDate,
                                                const FNWideString& modDate, uint32_t size,
                                                std::optional<uint32_t> twin) const {
    Entry entry;
    entry.record.deviceID = m_deviceID;
    entry.record.path = path;
    entry.record.captureDate = captureDate;
    entry.record.modDate = modDate;
    entry.record.size = size;
    entry.record.twin = twin;
    FNWideString folder = TemporaryFolder();
    if (folder.IsEmpty()) return entry;
    entry.tempPath = JoinPath(folder, TempFileName(m_deviceID, path, captureDate, size, twin));
    entry.recordPath = RecordPathFor(entry.tempPath);
    return entry;
}

FNReceivingFolder::Entry FNReceivingFolder::ForOffer(uint32_t handle, const FNWideString& path,
                                                     const FNWideString& captureDate,
                                                     const FNWideString& modDate, uint32_t size) {
    Entry own = For(path, captureDate, modDate, size);
    if (own.tempPath.IsEmpty()) return own;
    Entry twin = For(path, captureDate, modDate, size, handle);
    const auto [taken, first] = m_ownNameTakenBy.try_emplace(NativePath(own.tempPath).Text(), handle);
    if (!first) return taken->second == handle ? own : twin;
    // An earlier session's twin under this handle keeps to its own file: it
    // may be resumed, or be stored already before the camera was told.
    if (FNObjectRecord found; ReadObjectRecord(twin.recordPath, found)) {
        m_ownNameTakenBy.erase(taken);
        return twin;
    }
    return own;
}

FNReceivingFolder::~FNReceivingFolder() {
    std::thread settler;
    {
        orvel::MutexLock guard(m_lock);
        m_quit = true;
        settler = std::move(m_settler);
    }
    m_settlingChanged.notify_all();
    if (settler.joinable()) settler.join();
}

void FNReceivingFolder::WaitForSettling() {
    orvel::MutexLock guard(m_lock);
    WaitUntilSettled(guard, FNWideString());
}

void FNReceivingFolder::WaitUntilSettled(orvel::MutexLock& guard, const FNWideString& tempPath) {
    const auto settled = [&]() ORVEL_REQUIRES(m_lock) {
        return tempPath.IsEmpty() ? m_unsettled.empty() && !RemovalsUnsynced() && m_toConfirm.empty() &&
                                        m_confirming.IsEmpty()
                                  : !Unsettled(tempPath, false);
    };
    // Settled already (as for almost every object): the settling thread is
    // not woken to hurry for nobody.
    if (settled()) return;
    ++m_waiters;
    m_settlingChanged.notify_all();
    m_settlingChanged.wait(guard.native(), settled);
    --m_waiters;
}

std::vector<FNReceivingFolder::UnsettledObject>::iterator FNReceivingFolder::FindUnsettled(
    const FNWideString& tempPath) {
    return std::find_if(m_unsettled.begin(), m_unsettled.end(),
                        [&](const UnsettledObject& object) { return object.tempPath == tempPath; });
}

bool FNReceivingFolder::Unsettled(const FNWideString& tempPath, bool confirm) {
    auto object = FindUnsettled(tempPath);
    if (object == m_unsettled.end()) return false;
    object->confirmed = object->confirmed || confirm;
    return true;
}

std::vector<FNWideString> FNReceivingFolder::ObjectsToSync() const {
    std::vector<FNWideString> tempPaths;
    for (const UnsettledObject& object : m_unsettled)
        if (!object.durable) tempPaths.push_back(object.tempPath);
    return tempPaths;
}

void FNReceivingFolder::NoteSynced(const std::vector<FNWideString>& tempPaths,
                                   const std::vector<bool>& synced, bool dropFailed) {
    for (size_t i = 0; i < tempPaths.size(); ++i) {
        auto object = FindUnsettled(tempPaths[i]);
        if (object == m_unsettled.end()) continue;
        if (synced[i])
            object->durable = true;
        else if (dropFailed && !object->durable)  // another's syncs may have made it durable meanwhile
            m_unsettled.erase(object);            // file and record stay; the next start settles them
    }
}

void FNReceivingFolder::NoteRemovalsSynced(uint64_t count) {
    m_removalsSynced = std::max(m_removalsSynced, count);
}

void FNReceivingFolder::Settle() {
    orvel::MutexLock guard(m_lock);
    for (;;) {
        if (!m_toConfirm.empty()) {
            // Written without the lock, so that the session's next object does
            // not wait for it; whoever else comes to this record waits.
            const FNWideString recordPath = m_toConfirm.front();
            m_toConfirm.erase(m_toConfirm.begin());
            m_confirming = recordPath;
            FNObjectRecord record;
            const FNObjectRecord* held = Held(recordPath);
            bool read = held != nullptr;
            if (held) record = *held;
            guard.unlock();
            if (!read) read = ReadObjectRecord(recordPath, record);
            const bool confirmed =
                read && record.state == State::Received && ConfirmObjectRecord(recordPath, record);
            guard.lock();
            m_confirming = FNWideString();
            if (confirmed) NoteConfirmed(recordPath);
            if (read && record.state == State::Stored) ConfirmRecord(recordPath);
            m_settlingChanged.notify_all();
            continue;
        }
        auto durable = std::find_if(m_unsettled.begin(), m_unsettled.end(),
                                    [](const UnsettledObject& object) { return object.durable; });
        if (durable == m_unsettled.end()) {
            if (m_unsettled.empty() && !RemovalsUnsynced()) {
                if (m_quit) return;
                m_settlingChanged.wait(guard.native());
                continue;
            }
            // Every object listed waits for its record to be durable, the first the
            // longest, as every removal for the folder's sync.
            Clock::time_point due = RemovalsUnsynced() ? m_firstUnsyncedRemoval : Clock::time_point::max();
            if (!m_unsettled.empty()) due = std::min(due, m_unsettled.front().since);
            due += kLongestRide;
            if (!m_quit && m_waiters == 0 && Clock::now() < due) {
                m_settlingChanged.wait_until(guard.native(), due);
                continue;
            }
            const std::vector<FNWideString> objects = ObjectsToSync();
            const uint64_t removals = m_removals;
            guard.unlock();
            std::vector<bool> synced = SyncRecordsOf(objects);
            // One folder sync for all: every record lies in the temporary folder.
            const bool folderSynced = SyncFolder(TemporaryFolder());
            if (!folderSynced) synced.assign(objects.size(), false);
            guard.lock();
            NoteSynced(objects, synced, true);
            // A removal whose sync failed is left as it is: a start after a
            // power cut finds its picture stored by the plug-in's mark.
            NoteRemovalsSynced(removals);
            m_settlingChanged.notify_all();
            continue;
        }
        // The file goes without the lock (a large file's removal takes a
        // while); the object stays listed meanwhile, so that whoever waits
        // for it still waits.
        const FNWideString tempPath = durable->tempPath;
        const FNWideString recordPath = RecordPathFor(tempPath);
        guard.unlock();
        FNObjectRecord record;
        const bool stored = ReadObjectRecord(recordPath, record) && record.state == State::Stored;
        if (stored) DeleteStoredFile(tempPath);
        guard.lock();
        bool confirmed = false;
        if (auto object = FindUnsettled(tempPath); object != m_unsettled.end()) {
            confirmed = object->confirmed;
            m_unsettled.erase(object);
        }
        if (stored && confirmed) DeleteItem(recordPath);
        m_settlingChanged.notify_all();
    }
}

bool FNReceivingFolder::Write(const Entry& entry, State state, bool durable) {
    FNObjectRecord record = entry.record;
    record.state = state;
    return WriteObjectRecord(entry.recordPath, record, durable);
}

bool FNReceivingFolder::PrepareToReceive(const Entry& entry, bool recordFresh, bool& resumes) {
    orvel::MutexLock guard(m_lock);
    ConfirmNow(guard, entry.recordPath);
    Release(entry.recordPath);
    // Another object under the same name (the hashes collide) may still be
    // settling: its file and record go without the lock, and would take this
    // object's along.
    WaitUntilSettled(guard, entry.tempPath);
    FNObjectRecord found;
    resumes = ReadObjectRecord(entry.recordPath, found) && found.SameObject(entry.record) &&
              found.state != State::Stored;
    if (resumes) return true;
    // A file nothing vouches for is not resumed: it may hold another object's bytes.
    if (!RemoveIfPresent(entry.tempPath)) return false;
    // A record left from another object must not vouch for this file.
    if (!recordFresh) return RemoveIfPresent(entry.recordPath);
    return Write(entry, State::Receiving, false);
}

bool FNReceivingFolder::MarkReceived(const Entry& entry, const std::function<bool()>& dataDurable) {
    FNObjectRecord record = entry.record;
    record.state = State::Received;
    return MarkReceivedBy(
        entry,
        [&](const std::function<bool()>& beforeRename) {
            return WriteObjectRecord(entry.recordPath, record, true, beforeRename);
        },
        dataDurable);
}

bool FNReceivingFolder::StageReceived(const Entry& entry) const {
    FNObjectRecord record = entry.record;
    record.state = State::Received;
    return StageObjectRecord(entry.recordPath, record);
}

void FNReceivingFolder::DropStaged(const Entry& entry) const { RemoveStagedObjectRecord(entry.recordPath); }

bool FNReceivingFolder::MarkStagedReceived(const Entry& entry, const std::function<bool()>& dataDurable) {
    return MarkReceivedBy(
        entry,
        [&](const std::function<bool()>& beforeRename) {
            return CommitObjectRecord(entry.recordPath, beforeRename);
        },
        dataDurable);
}

bool FNReceivingFolder::MarkReceivedBy(const Entry& entry,
                                       const std::function<bool(const std::function<bool()>&)>& write,
                                       const std::function<bool()>& dataDurable) {
    std::vector<FNWideString> riding;
    uint64_t removals = 0;
    {
        orvel::MutexLock guard(m_lock);
        riding = ObjectsToSync();
        removals = m_removals;
    }
    std::vector<bool> synced;
    // Nothing else changes this object's record before the camera is told,
    // so the syncs run without the lock. The stored records named earlier in
    // the same folder become durable with them: their content is synced here,
    // their names by the folder sync that follows the rename, as do the
    // removals of stored objects before it.
    const bool written = write([&] {
        synced = SyncRecordsOf(riding);
        return dataDurable();
    });
    if (written) {
        {
            orvel::MutexLock guard(m_lock);
            NoteSynced(riding, synced, false);
            NoteRemovalsSynced(removals);
            NoteReceived(entry);
        }
        m_settlingChanged.notify_all();
    }
    return written;
}

bool FNReceivingFolder::RecordOnFile(const Entry& entry, int fd, bool resumed) {
    if (!m_recordsOnFiles) return false;
    FNObjectRecord record = entry.record;
    record.state = State::Received;
    if (WriteObjectRecordOnFile(fd, record, resumed)) return true;
    // Asked once: the session stages its records in files from here on.
    if (errno == ENOTSUP) m_recordsOnFiles = false;
    return false;
}

bool FNReceivingFolder::MarkReceivedOnFile(const Entry& entry, bool dataDurable) {
    // The file's fsync made its name durable too (ext4, with a journal or without, XFS and btrfs
    // commit a new file's entry with it). A receiving record file of the object (a large one's,
    // or an earlier build's) would hold over the attribute: its removal is durable before the
    // camera is told. Stored records and removals are left to the settling thread.
    bool marked = dataDurable;
    if (marked && ItemExists(entry.recordPath))
        marked = RemoveIfPresent(entry.recordPath) && SyncFolder(ParentPath(entry.tempPath));
    if (!marked) {
        // What the file's sync may not have made durable vouches for nothing.
        RemoveRecordFromFile(entry.tempPath);
        return false;
    }
    {
        orvel::MutexLock guard(m_lock);
        NoteReceived(entry);
    }
    return true;
}

void FNReceivingFolder::NoteReceived(const Entry& entry) {
    FNObjectRecord record = entry.record;
    record.state = State::Received;
    Hold(entry.recordPath, record);
    if (m_mayBeCut == entry.tempPath) m_mayBeCut = FNWideString();
}

void FNReceivingFolder::KeepToResume(const Entry& entry) {
    orvel::MutexLock guard(m_lock);
    Release(entry.recordPath);
    m_partialsLeft.reset();  // a partial file now
    Write(entry, State::Receiving, false);
}

const FNObjectRecord* FNReceivingFolder::Held(const FNWideString& recordPath) const {
    auto held = m_held.find(recordPath);
    return held == m_held.end() ? nullptr : &held->second;
}

void FNReceivingFolder::Hold(const FNWideString& recordPath, const FNObjectRecord& record) {
    Release(recordPath);
    try {
        m_held.emplace(recordPath, record);
    } catch (const std::exception&) {
        // Not held: the record is read when needed.
    }
}

void FNReceivingFolder::Release(const FNWideString& recordPath) { m_held.erase(recordPath); }

void FNReceivingFolder::NoteConfirmed(const FNWideString& recordPath) {
    auto held = m_held.find(recordPath);
    if (held != m_held.end()) held->second.state = State::Confirmed;
}

bool FNReceivingFolder::RecordAt(const FNWideString& recordPath, FNObjectRecord& record) const {
    if (const FNObjectRecord* held = Held(recordPath)) {
        record = *held;
        return true;
    }
    return ReadObjectRecord(recordPath, record);
}

void FNReceivingFolder::Confirmed(const FNWideString& recordPath) {
    {
        orvel::MutexLock guard(m_lock);
        bool listed = false;
        try {
            m_toConfirm.push_back(recordPath);
            listed = true;
        } catch (const std::exception&) {
        }
        if (!listed || !StartSettler()) {
            // No thread to take it: written here and now.
            if (listed) m_toConfirm.pop_back();
            ConfirmRecord(recordPath);
            return;
        }
    }
    m_settlingChanged.notify_all();
}

bool FNReceivingFolder::TakeToConfirm(const FNWideString& recordPath) {
    auto listed = std::find(m_toConfirm.begin(), m_toConfirm.end(), recordPath);
    if (listed == m_toConfirm.end()) return false;
    m_toConfirm.erase(listed);
    return true;
}

void FNReceivingFolder::ConfirmNow(orvel::MutexLock& guard, const FNWideString& recordPath) {
    WaitWhileConfirming(guard, recordPath);
    if (TakeToConfirm(recordPath)) ConfirmRecord(recordPath);
}

void FNReceivingFolder::WaitWhileConfirming(orvel::MutexLock& guard, const FNWideString& recordPath) {
    m_settlingChanged.wait(guard.native(),
                           [&]() ORVEL_REQUIRES(m_lock) { return !(m_confirming == recordPath); });
}

void FNReceivingFolder::ConfirmRecord(const FNWideString& recordPath) {
    FNObjectRecord record;
    if (!RecordAt(recordPath, record)) return;
    if (record.state == State::Stored) {
        // One still being settled goes once its file has.
        if (!Unsettled(TempPathFor(recordPath), true)) DeleteItem(recordPath);
    } else if (record.state == State::Received && ConfirmObjectRecord(recordPath, record)) {
        NoteConfirmed(recordPath);
    }
}

void FNReceivingFolder::Finished(const FNWideString& tempPath, bool stored, const std::string& reason) {
    const FNWideString recordPath = RecordPathFor(tempPath);
    {
        orvel::MutexLock guard(m_lock);
        WaitWhileConfirming(guard, recordPath);
        // Told, though the record may not say so yet.
        const bool told = TakeToConfirm(recordPath);
        FNObjectRecord record;
        bool recorded = RecordAt(recordPath, record);
        // Handed back: from here on the record may say stored, or go.
        Release(recordPath);
        if (!stored) {
            KeepNotStored(tempPath, recorded ? CameraFileName(record.path) : std::string(), reason);
            RemoveObjectRecord(recordPath);
            m_partialsLeft.reset();  // a file that could not go aside is a partial one now
            return;
        }
        if (recorded && record.state == State::Received && !told) {
            // Stored before the camera was told: when it offers the object again,
            // the record answers for it. Written at once, so that a kill keeps it;
            // durable before the file goes, or a power cut could bring back the
            // received record alone and the object would be stored twice. Should
            // that fail, the file stays as well, and a replay finds the plug-in's
            // mark on it. The syncs and the removal come later (Settle), so that
            // the session does not wait for them.
            record.state = State::Stored;
            if (!WriteObjectRecord(recordPath, record, false)) return;
            if (!HandToSettler(tempPath)) {
                // No thread to take it: settled here and now.
                if (MakeDurable(recordPath)) DeleteStoredFile(tempPath);
                return;
            }
            guard.unlock();
            m_settlingChanged.notify_all();
            return;
        }
    }
    // The camera has been told, so nothing changes this record any more: the
    // removals run without the lock, and the session does not wait for them
    // (a large file's takes a while).
    RemoveObjectRecord(recordPath);
    DeleteItem(tempPath);
    // Should a power cut bring the two back, the next start would hand the
    // stored picture to the plug-in again: their removal rides the next
    // received record's folder sync, or the settling thread's.
    orvel::MutexLock guard(m_lock);
    if (!RemovalsUnsynced()) m_firstUnsyncedRemoval = Clock::now();
    ++m_removals;
    if (!StartSettler()) {
        const uint64_t removals = m_removals;
        guard.unlock();
        SyncFolder(ParentPath(tempPath));
        guard.lock();
        NoteRemovalsSynced(removals);
        return;
    }
    guard.unlock();
    m_settlingChanged.notify_all();
}

bool FNReceivingFolder::StartSettler() {
    // Once the destructor has taken the thread to join it, one started here
    // would never be joined.
    if (m_quit) return false;
    try {
        if (!m_settler.joinable()) m_settler = std::thread([this] { Settle(); });
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool FNReceivingFolder::HandToSettler(const FNWideString& tempPath) {
    try {
        m_unsettled.push_back({tempPath, Clock::now()});
    } catch (const std::exception&) {
        return false;
    }
    if (StartSettler()) return true;
    m_unsettled.pop_back();
    return false;
}

bool FNReceivingFolder::AlreadyStored(const Entry& entry) {
    orvel::MutexLock guard(m_lock);
    ConfirmNow(guard, entry.recordPath);
    FNObjectRecord found;
    if (!ReadObjectRecord(entry.recordPath, found) || !found.SameObject(entry.record) ||
        found.state != State::Stored)
        return false;
    // Only a durable record may stand for the object once the camera is told.
    WaitUntilSettled(guard, entry.tempPath);
    DeleteStoredFile(entry.tempPath);
    DeleteItem(entry.recordPath);
    return true;
}

void FNReceivingFolder::ForgetStored() {
    orvel::MutexLock guard(m_lock);
    FNWideString folder = TemporaryFolder();
    if (folder.IsEmpty()) return;
    for (const FNWideString& name : RecordNames(folder)) {
        FNWideString recordPath = JoinPath(folder, name);
        FNObjectRecord record;
        if (!Held(recordPath) && ReadObjectRecord(recordPath, record) && record.deviceID == m_deviceID &&
            record.state == State::Stored && !Unsettled(TempPathFor(recordPath), true))
            DeleteItem(recordPath);
    }
}

std::vector<FNReceivingFolder::Entry> FNReceivingFolder::Recorded() {
    orvel::MutexLock guard(m_lock);
    std::vector<Entry> entries;
    FNWideString folder = TemporaryFolder();
    if (folder.IsEmpty()) return entries;
    for (const FNWideString& name : RecordNames(folder)) {
        FNWideString recordPath = JoinPath(folder, name);
        FNObjectRecord record;
        if (!ReadObjectRecord(recordPath, record) || !(record.deviceID == m_deviceID)) continue;
        Entry entry = For(record.path, record.captureDate, record.modDate, record.size, record.twin);
        entry.record.state = record.state;
        // Only a record under its own object's name counts.
        if (!(entry.recordPath == recordPath)) continue;
        if (record.state == State::Stored && ItemExists(entry.tempPath)) {
            // Settling was cut short by the end of an earlier process.
            if (MakeDurable(recordPath)) DeleteStoredFile(entry.tempPath);
            continue;
        }
        if (record.state != State::Received && record.state != State::Confirmed) continue;
        if (!IsWhole(entry.tempPath, record.size)) {
            FN_LOG_ERROR("Recorded object '%s' has lost its file; record removed",
                         Narrow(record.path).Text());
            RemoveObjectRecord(recordPath);
            continue;
        }
        entries.push_back(entry);
        Hold(recordPath, record);
    }
    return entries;
}

bool FNReceivingFolder::PartialsLeftWithinLimits(const FNWideString& keep,
                                                 const FNPartialLimits& limits) const {
    if (!m_partialsLeft || keep.IsEmpty() || !m_mayBeCut.IsEmpty() || Held(RecordPathFor(keep))) return false;
    const PartialsLeft& left = *m_partialsLeft;
    return left.limits == limits && Clock::now() - left.lookedAt < kLookAgainAfter &&
           left.count < limits.maxCount && left.bytes + Stat(keep).size <= limits.maxTotalBytes &&
           int64_t(std::time(nullptr)) - left.oldest <= limits.maxAgeSeconds;
}

void FNReceivingFolder::RemovePartialsPastLimits(const FNWideString& keep, const FNPartialLimits& limits) {
    orvel::MutexLock guard(m_lock);
    if (PartialsLeftWithinLimits(keep, limits)) {
        m_mayBeCut = keep;
        return;
    }
    m_partialsLeft.reset();
    FNWideString folder = TemporaryFolder();
    if (folder.IsEmpty()) return;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(NativePath(folder).Text()), ::closedir);
    if (!dir) return;
    // Every stem that has a temporary file or a record.
    std::set<std::string> stems;
    while (const dirent* entry = ::readdir(dir.get())) {
        std::string name = entry->d_name;
        for (const char* extension : {".tmp", ".rec", ".rec.new"}) {
            size_t length = std::strlen(extension);
            if (name.size() > length && name.compare(name.size() - length, length, extension) == 0) {
                stems.insert(name.substr(0, name.size() - length));
                break;
            }
        }
    }
    dir.reset();

    struct Partial {
        FNWideString tempPath;
        FNWideString recordPath;
        uint64_t size;
        int64_t modified;
    };
    std::vector<Partial> partials;
    PartialsLeft left;
    left.limits = limits;
    left.lookedAt = Clock::now();
    const int64_t now = int64_t(std::time(nullptr));
    for (const std::string& stem : stems) {
        FNWideString base = JoinPath(folder, FNWideString(stem.c_str()));
        FNWideString tempPath = base + L".tmp";
        FNWideString recordPath = base + L".rec";
        // Received (or confirmed) as this session knows without a look.
        if (tempPath == keep || Held(recordPath)) continue;
        FileInfo data = Stat(tempPath);
        FileInfo recordFile = Stat(recordPath);
        FileInfo staging = Stat(recordPath + L".new");
        FNObjectRecord record;
        // The record file, or the attribute of a temporary file without one.
        bool recorded = (recordFile.exists || data.exists) && ReadObjectRecord(recordPath, record);
        if (recorded && (record.state == State::Received || record.state == State::Confirmed)) continue;
        if (staging.exists && now - staging.modified > limits.maxAgeSeconds)
            DeleteItem(recordPath + L".new");
        else if (staging.exists)
            left.oldest = std::min(left.oldest, staging.modified);
        if (!data.exists && !recordFile.exists) continue;
        const int64_t modified = std::max(data.modified, recordFile.modified);
        if (recorded && record.state == State::Stored) {
            if (now - modified <= limits.maxAgeSeconds || !RemovePartial(tempPath, recordPath))
                left.oldest = std::min(left.oldest, modified);
            continue;
        }
        partials.push_back({tempPath, recordPath, data.size, modified});
    }

    // Newest first: they are the ones a camera is most likely to resume.
    std::sort(partials.begin(), partials.end(),
              [](const Partial& a, const Partial& b) { return a.modified > b.modified; });
    // The file about to be received comes first: should the camera cut it,
    // it is one of the partial files the limits allow.
    uint64_t total = keep.IsEmpty() ? 0 : Stat(keep).size;
    size_t count = keep.IsEmpty() ? 0 : 1;
    for (const Partial& partial : partials) {
        total += partial.size;
        ++count;
        if ((now - partial.modified > limits.maxAgeSeconds || total > limits.maxTotalBytes ||
             count > limits.maxCount) &&
            RemovePartial(partial.tempPath, partial.recordPath)) {
            FN_LOG_INFO("Partial file '%s' removed (%llu bytes, past the limits)",
                        Narrow(partial.tempPath).Text(), static_cast<unsigned long long>(partial.size));
            continue;
        }
        ++left.count;
        left.bytes += partial.size;
        left.oldest = std::min(left.oldest, partial.modified);
    }
    m_partialsLeft = left;
    m_mayBeCut = keep;
}

}  // namespace storage
