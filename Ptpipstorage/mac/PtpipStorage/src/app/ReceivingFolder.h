// The storage server's side of the temporary folder for one camera: the file
// that receives each object and the record beside it (FNObjectRecord), from
// the first chunk to the plug-in's outcome. It makes sure that an object the
// camera has been told is received is never lost and never stored twice.
#pragma once

#include "ObjectRecord.h"
#include "Ptpipstorage/FNString.h"

#include "orvel/mutex.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace storage {

// What partial files (objects a camera cut short) may take at most. Past
// them the oldest go, so a camera that cuts every object cannot fill the disk,
// while the newest still resume.
struct FNPartialLimits {
    int64_t maxAgeSeconds = 7 * 24 * 3600;
    uint64_t maxTotalBytes = uint64_t(4) << 30;  // one object of the largest size PTP allows
    size_t maxCount = 500;

    bool operator==(const FNPartialLimits&) const = default;
};

class FNReceivingFolder {
public:
    struct Entry {
        FNWideString tempPath;
        FNWideString recordPath;
        FNObjectRecord record;
    };

    explicit FNReceivingFolder(FNWideString deviceID) : m_deviceID(std::move(deviceID)) {}
    // Settles what the plug-in stored before the camera was told (Finished)
    // before it goes.
    ~FNReceivingFolder();
    FNReceivingFolder(const FNReceivingFolder&) = delete;
    FNReceivingFolder& operator=(const FNReceivingFolder&) = delete;

    // The file and record of an object (of a twin: `twin`, see
    // TempFileName); empty paths when there is no temporary folder.
    Entry For(const FNWideString& path, const FNWideString& captureDate, const FNWideString& modDate,
              uint32_t size, std::optional<uint32_t> twin = std::nullopt) const;
    // The same for an object the camera offers under `handle` (session
    // thread only). The first handle to offer an object in this session
    // takes the object's own name, so that it resumes what an earlier
    // session left; another handle with the same path, date and size (a
    // camera that writes to two cards) is a twin with a file of its own, as
    // the two may be received and stored at the same time. A twin found
    // recorded from an earlier session keeps its file whatever comes first.
    Entry ForOffer(uint32_t handle, const FNWideString& path, const FNWideString& captureDate,
                   const FNWideString& modDate, uint32_t size);

    // Before receiving: keeps a file that belongs to this object, so the
    // receive resumes from its size (`resumes`); anything else under its name
    // is removed, and the fresh file is recorded as receiving only with
    // `recordFresh` (one not recorded is never resumed: see KeepToResume).
    // A stored object under the same name is settled first.
    bool PrepareToReceive(const Entry& entry, bool recordFresh, bool& resumes);
    // Whole: recorded durably before the camera is told. `dataDurable` syncs
    // the file while the record is synced, before the record takes its name.
    // The records of stored objects still to be settled are made durable by
    // the same syncs.
    bool MarkReceived(const Entry& entry, const std::function<bool()>& dataDurable);
    // The same in two halves, for a session that writes the record while the
    // object arrives: StageReceived writes and syncs it under its staging
    // name (any thread; false leaves nothing), MarkStagedReceived gives it
    // its name once `dataDurable` agrees, with the same syncs.
    bool StageReceived(const Entry& entry) const;
    bool MarkStagedReceived(const Entry& entry, const std::function<bool()>& dataDurable);
    // A staged record whose object was not received whole goes.
    void DropStaged(const Entry& entry) const;
    // Where the file system keeps attributes the record is one of the received
    // file (ObjectRecord.h), made durable by the file's own fsync, so that the
    // camera waits for no record file, sync and rename of its own. True until
    // a file of this folder refused an attribute: the session stages its
    // records in files from then on (session thread only).
    bool RecordsOnFiles() const { return m_recordsOnFiles; }
    // Sets the received record on the open file `fd` of `entry`, to be made
    // durable by the caller's fsync of the file; false when the file takes
    // none (the record is then a file: MarkReceived). A `resumed` file may
    // bear the marks of an earlier record; a file made for this offer bears
    // none.
    bool RecordOnFile(const Entry& entry, int fd, bool resumed);
    // Whole: the record the file bears counts from here on. `dataDurable`
    // tells whether the file's fsync made its data, record and name durable;
    // a receiving record file of the object goes, durably (a folder sync),
    // as it would hold over the attribute. The records of stored objects and
    // removals still to be made durable are left to the settling thread. On
    // false the record goes.
    bool MarkReceivedOnFile(const Entry& entry, bool dataDurable);
    // The synced file waits for the camera to offer the object again and is
    // then resumed (the receive was cut, or the plug-in did not take it).
    void KeepToResume(const Entry& entry);
    // The camera has been told that the object at `recordPath` is received.
    // Noted at once; the record says so a moment later, written on the
    // settling thread, so that the session does not wait for it (the record
    // is not synced: a power cut that takes it back only hands the object to
    // the plug-in once more).
    void Confirmed(const FNWideString& recordPath);
    // The plug-in's outcome for the file at `tempPath` (its worker thread,
    // or the session thread when the plug-in answers at once). An object
    // stored before the camera was told is recorded stored at once; the
    // record is made durable, and the file removed, later (see Settle), so
    // that the receiving goes on meanwhile. Otherwise the file and record
    // are gone on return, and their removal made durable later as a stored
    // record is (the plug-in's thread waits for no sync; a power cut before
    // it hands the picture over again, which the plug-in's mark tells as
    // stored). A file not stored goes to NotStored under
    // the camera's file name; the log gives `reason`, or the one the plug-in
    // noted on the file.
    void Finished(const FNWideString& tempPath, bool stored, const std::string& reason = {});
    // Settles every object Finished handed on, removals included, and waits
    // until it is done.
    void WaitForSettling();
    // True when the plug-in already stored this object before the camera was
    // told (the camera offers it again); the record is consumed.
    bool AlreadyStored(const Entry& entry);
    // The camera ended a transfer session: whatever it did not offer again is
    // delivered in its eyes, so no stored object waits for it any more.
    void ForgetStored();
    // The received objects of this camera with their whole files, to be
    // handed to the plug-in at start. Records whose file is missing or cut are
    // removed.
    // Stored objects whose settling a killed process did not finish are
    // settled here.
    std::vector<Entry> Recorded();
    // Removes partial files past the limits (any camera's, but never one
    // that is being received: its file is locked), and records of stored
    // objects past the age limit. `keep` is the temporary file about to be
    // received: it is kept, and counts first against the limits. Received
    // objects and their files are never removed. The folder is looked through
    // at start and then only when this session may have left a partial file
    // since, when the files left then do not leave room for `keep`, or a
    // minute after the last look (another camera's server looks before each
    // of its objects); else nothing can be past the limits.
    void RemovePartialsPastLimits(const FNWideString& keep,
                                  const FNPartialLimits& limits = FNPartialLimits());

private:
    using Clock = std::chrono::steady_clock;
    // A stored object whose record is not known durable yet, or whose file
    // is still to go.
    struct UnsettledObject {
        FNWideString tempPath;  // the record lies beside it (RecordPathFor)
        Clock::time_point since;
        bool confirmed = false;  // the camera has been told: the record goes too
        bool durable = false;    // record and name synced: the file may go
    };

    bool Write(const Entry& entry, FNObjectRecord::State state, bool durable) ORVEL_REQUIRES(m_lock);
    // MarkReceived's work for `entry`: `write` makes the record durable,
    // running its argument before the record takes its name.
    bool MarkReceivedBy(const Entry& entry, const std::function<bool(const std::function<bool()>&)>& write,
                        const std::function<bool()>& dataDurable) ORVEL_EXCLUDES(m_lock);
    // The record at `recordPath` as this session holds it (see m_held), or
    // as read; false when there is none that reads back.
    bool RecordAt(const FNWideString& recordPath, FNObjectRecord& record) const ORVEL_REQUIRES(m_lock);
    // Whether the files the last look left are still within `limits` with
    // `keep` counted first, as nothing since could have added to them.
    bool PartialsLeftWithinLimits(const FNWideString& keep, const FNPartialLimits& limits) const
        ORVEL_REQUIRES(m_lock);
    // The record this session holds for the object at `recordPath`, or none.
    const FNObjectRecord* Held(const FNWideString& recordPath) const ORVEL_REQUIRES(m_lock);
    // This session answers for the record as it is written now; Release lets go of it.
    void Hold(const FNWideString& recordPath, const FNObjectRecord& record) ORVEL_REQUIRES(m_lock);
    void Release(const FNWideString& recordPath) ORVEL_REQUIRES(m_lock);
    // The held record at `recordPath` says confirmed now.
    void NoteConfirmed(const FNWideString& recordPath) ORVEL_REQUIRES(m_lock);
    // The session answers for `entry`'s received record from now on.
    void NoteReceived(const Entry& entry) ORVEL_REQUIRES(m_lock);
    // The settling thread: removes the files of objects whose stored record
    // is durable. The session's next received record (MarkReceived) makes
    // those records durable with its own syncs; the thread syncs them itself
    // only when someone waits, at the end, or when no received record came
    // for a while, so that it rarely adds a disk wait of its own to the
    // session's.
    void Settle() ORVEL_EXCLUDES(m_lock);
    // Lists a stored object for the settling thread, started when there is
    // none; false when no thread can take it.
    bool HandToSettler(const FNWideString& tempPath) ORVEL_REQUIRES(m_lock);
    // Starts the settling thread when there is none; false when none can run.
    bool StartSettler() ORVEL_REQUIRES(m_lock);
    // Whether removals from the folder wait for its sync.
    bool RemovalsUnsynced() const ORVEL_REQUIRES(m_lock) { return m_removalsSynced < m_removals; }
    // Removals up to `count` are durable.
    void NoteRemovalsSynced(uint64_t count) ORVEL_REQUIRES(m_lock);
    // The temporary paths of the objects whose records are not yet durable.
    std::vector<FNWideString> ObjectsToSync() const ORVEL_REQUIRES(m_lock);
    // `synced[i]` tells whether the record of the object at `tempPaths[i]` is
    // durable now; with `dropFailed` an object whose record is not is settled
    // no further here (the next start does it).
    void NoteSynced(const std::vector<FNWideString>& tempPaths, const std::vector<bool>& synced,
                    bool dropFailed) ORVEL_REQUIRES(m_lock);
    std::vector<UnsettledObject>::iterator FindUnsettled(const FNWideString& tempPath) ORVEL_REQUIRES(m_lock);
    // What the camera's being told means for the record at `recordPath`.
    void ConfirmRecord(const FNWideString& recordPath) ORVEL_REQUIRES(m_lock);
    // Whether the camera has been told of the record at `recordPath` while its
    // record does not say so yet; it is taken off the list.
    bool TakeToConfirm(const FNWideString& recordPath) ORVEL_REQUIRES(m_lock);
    // The record says at once what the camera has been told of it, before
    // anything else reads or writes it on the session thread.
    void ConfirmNow(orvel::MutexLock& guard, const FNWideString& recordPath) ORVEL_REQUIRES(m_lock);
    // Waits while the settling thread writes the record at `recordPath` as confirmed.
    void WaitWhileConfirming(orvel::MutexLock& guard, const FNWideString& recordPath) ORVEL_REQUIRES(m_lock);
    // Whether the object at `tempPath` is still being settled; `confirm`
    // notes that the camera has been told.
    bool Unsettled(const FNWideString& tempPath, bool confirm) ORVEL_REQUIRES(m_lock);
    // Waits until the object at `tempPath` (every object, when empty) is
    // settled, the settling thread syncing at once meanwhile.
    void WaitUntilSettled(orvel::MutexLock& guard, const FNWideString& tempPath) ORVEL_REQUIRES(m_lock);

    const FNWideString m_deviceID;
    bool m_recordsOnFiles = true;  // session thread only
    // Session thread only: the handle that took each object's own name (by
    // its temporary file) in this session.
    std::map<std::string, uint32_t> m_ownNameTakenBy;
    // The session thread, the plug-in's worker and the settling thread all
    // change records.
    orvel::Mutex m_lock;
    std::condition_variable m_settlingChanged;
    std::vector<UnsettledObject> m_unsettled ORVEL_GUARDED_BY(m_lock);  // first come first
    // The records this session answers for, by record path: written received
    // (or found so at start) and not yet handed back by the plug-in. Only
    // this session changes them, so what they say is known without reading
    // them: received, or confirmed once the settling thread wrote that.
    struct ByText {
        bool operator()(const FNWideString& a, const FNWideString& b) const {
            return a.Compare(b.Text()) < 0;
        }
    };
    std::map<FNWideString, FNObjectRecord, ByText> m_held ORVEL_GUARDED_BY(m_lock);
    // What the last look at the partial files left.
    struct PartialsLeft {
        FNPartialLimits limits;
        size_t count = 0;  // the file then about to be received not counted
        uint64_t bytes = 0;
        int64_t oldest = INT64_MAX;  // seconds since the epoch, of what the age limit watches
        Clock::time_point lookedAt;
    };
    std::optional<PartialsLeft> m_partialsLeft ORVEL_GUARDED_BY(m_lock);
    // The file about to be received at the last check, until it is received
    // whole: should it be cut, it is a partial file the look did not count.
    FNWideString m_mayBeCut ORVEL_GUARDED_BY(m_lock);
    // Records of objects the camera has been told of, not yet written so.
    std::vector<FNWideString> m_toConfirm ORVEL_GUARDED_BY(m_lock);
    // The one the settling thread writes now, without the lock; empty for none.
    FNWideString m_confirming ORVEL_GUARDED_BY(m_lock);
    int m_waiters ORVEL_GUARDED_BY(m_lock) = 0;
    bool m_quit ORVEL_GUARDED_BY(m_lock) = false;
    std::thread m_settler ORVEL_GUARDED_BY(m_lock);  // started with the first object to settle
    // Removals of stored objects' files and records, counted, and how many of
    // them a folder sync made durable; the oldest unsynced one's time.
    uint64_t m_removals ORVEL_GUARDED_BY(m_lock) = 0;
    uint64_t m_removalsSynced ORVEL_GUARDED_BY(m_lock) = 0;
    Clock::time_point m_firstUnsyncedRemoval ORVEL_GUARDED_BY(m_lock);
};

// Where objects the plug-in could not store are kept.
FNWideString NotStoredFolder();

// Opens a temporary file to receive into and holds its lock while the
// descriptor is open, so that no cleaning removes it meanwhile; -1 on failure.
int OpenForReceiving(const FNWideString& tempPath);

}  // namespace storage
