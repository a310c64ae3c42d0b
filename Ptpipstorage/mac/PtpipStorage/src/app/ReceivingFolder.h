// The storage server's side of the temporary folder for one camera: the file
// that receives each object and the record beside it (FNObjectRecord), from
// the first chunk to the plug-in's outcome. It makes sure that an object the
// camera has been told is received is never lost and never stored twice.
#pragma once

#include "Ptpipstorage/FNString.h"
#include "Ptpipstorage/ObjectRecord.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// What partial files (objects a camera cut short) may take at most. Past
// them the oldest go, so a camera that cuts every object cannot fill the disk,
// while the newest still resume.
struct FNPartialLimits {
    int64_t maxAgeSeconds = 7 * 24 * 3600;
    uint64_t maxTotalBytes = uint64_t(4) << 30;  // one object of the largest size PTP allows
    size_t maxCount = 500;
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

    // The file and record of an object; empty paths when there is no
    // temporary folder.
    Entry For(const FNWideString& path, const FNWideString& captureDate, const FNWideString& modDate,
              uint32_t size) const;

    // Before receiving: keeps a file that belongs to this object, so the
    // receive resumes from its size (`resumes`); anything else under its name
    // is removed, and the fresh file is recorded as receiving only with
    // `recordFresh` (one not recorded is never resumed: see KeepToResume).
    bool PrepareToReceive(const Entry& entry, bool recordFresh, bool& resumes);
    // Whole: recorded durably before the camera is told. `dataDurable` syncs
    // the file while the record is synced, before the record takes its name.
    bool MarkReceived(const Entry& entry, const std::function<bool()>& dataDurable);
    // The synced file waits for the camera to offer the object again and is
    // then resumed (the receive was cut, or the plug-in did not take it).
    void KeepToResume(const Entry& entry);
    // The camera has been told that the object at `recordPath` is received.
    void Confirmed(const FNWideString& recordPath);
    // The plug-in's outcome for the file at `tempPath` (its worker thread,
    // or the session thread when the plug-in answers at once). An object
    // stored before the camera was told is recorded stored at once; the
    // record is made durable, and the file removed, on a thread of the
    // folder's own, so that the receiving goes on meanwhile.
    void Finished(const FNWideString& tempPath, bool stored);
    // Waits until every object Finished handed on is settled.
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
    // received. Received objects and their files are never removed.
    void RemovePartialsPastLimits(const FNWideString& keep, const FNPartialLimits& limits = FNPartialLimits());

private:
    bool Write(const Entry& entry, FNObjectRecord::State state, bool durable);
    // Stored records are made durable before their files go.
    void Settle();
    // Whether the object at `tempPath` is still being settled; `confirm`
    // notes that the camera has been told (m_lock held).
    bool Unsettled(const FNWideString& tempPath, bool confirm);

    const FNWideString m_deviceID;
    // The session thread, the plug-in's worker and the settling thread all
    // change records.
    std::mutex m_lock;
    std::condition_variable m_settlingChanged;
    // Stored objects not yet settled, first come first; whether the camera
    // has been told meanwhile (the record then goes too).
    struct UnsettledObject {
        FNWideString tempPath;
        bool confirmed = false;
    };
    std::vector<UnsettledObject> m_unsettled;
    bool m_quit = false;
    std::thread m_settler;  // started with the first object to settle
};

// Where objects the plug-in could not store are kept.
FNWideString NotStoredFolder();

// Opens a temporary file to receive into and holds its lock while the
// descriptor is open, so that no cleaning removes it meanwhile; -1 on failure.
int OpenForReceiving(const FNWideString& tempPath);
