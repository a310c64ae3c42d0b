// What the storage server keeps beside each temporary file: which camera and
// object the file holds, and how far the object got. One that is received is
// the server's to deliver: it is handed to the plug-in at the next start if
// the process ends before the plug-in stored it.
#pragma once

#include "Ptpipstorage/FNString.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace storage {

struct FNObjectRecord {
    enum class State {
        Receiving,  // the file holds a part of the object
        Received,   // whole and synced; the camera may not know yet
        Confirmed,  // whole, and the camera has been told
        Stored,     // the plug-in stored it before the camera was told (no file)
    };

    State state = State::Receiving;
    FNWideString deviceID;
    FNWideString path;         // the object's path on the camera
    FNWideString captureDate;  // as the camera sends them
    FNWideString modDate;
    uint32_t size = 0;
    // Set for a twin (another handle offering the same path, date and size in
    // one session): its handle, which its file's name holds too.
    std::optional<uint32_t> twin;

    // The same camera's same object: the file may be resumed for it.
    bool SameObject(const FNObjectRecord& other) const;
};

// The record beside a temporary file: its name with ".rec" for ".tmp". Where
// the file system keeps attributes, a received object's record is instead an
// attribute of the temporary file (WriteObjectRecordOnFile), and no file
// bears the record's name; the record file, where there is one, holds.
FNWideString RecordPathFor(const FNWideString& tempPath);
// The temporary file a record path belongs to: ".tmp" for ".rec".
FNWideString TempPathFor(const FNWideString& recordPath);

// Written under another name and renamed into place, so a reader never sees
// half a record. Durable: the record and the folder are synced first, so that
// on true the record survives a power cut too. `beforeRename`, when given,
// runs once the record itself is synced and before it takes its name: it
// makes what the record vouches for durable meanwhile; false from it leaves
// no record.
bool WriteObjectRecord(const FNWideString& recordPath, const FNObjectRecord& record, bool durable = true,
                       const std::function<bool()>& beforeRename = {});
// The two halves of a durable WriteObjectRecord, for a caller that knows the
// record early: Stage writes it under its staging name and syncs it while
// other work goes on (false leaves no staging file); Commit runs
// `beforeRename`, gives the staged record its name and syncs the folder.
bool StageObjectRecord(const FNWideString& recordPath, const FNObjectRecord& record);
bool CommitObjectRecord(const FNWideString& recordPath, const std::function<bool()>& beforeRename = {});
// A staged record that is not to take its name.
void RemoveStagedObjectRecord(const FNWideString& recordPath);
// The camera has been told of the received object whose record lies at
// `recordPath` (and says `record`): it reads as confirmed from now on. An
// attribute on the record says so, so that its content, synced when it was
// written, stays as it is and no new file is made; where the file system
// keeps none, the record is written again, durably (it replaces the record
// that vouches for the object). The attribute is not synced: a record that
// still says received only hands the object to the plug-in once more.
bool ConfirmObjectRecord(const FNWideString& recordPath, const FNObjectRecord& record);
// False for a missing, unreadable or malformed record (nothing is trusted
// that does not read back exactly). Without a record file that reads back,
// the temporary file's attribute is read; a damaged one is removed, with a
// journal line.
bool ReadObjectRecord(const FNWideString& recordPath, FNObjectRecord& record);
// The record as an attribute of the open temporary file `fd`: no staging file,
// no rename, no folder sync of its own; the file's fsync makes it durable with
// the data it vouches for. False (errno ENOTSUP where the file system keeps no
// attributes) sets nothing. A file that `mayBeMarked` (one an earlier record
// of the object may have marked confirmed) loses that mark first.
bool WriteObjectRecordOnFile(int fd, const FNObjectRecord& record, bool mayBeMarked);
// The record attributes go from the file at `path` (a received file that
// becomes the user's picture, or goes aside).
void RemoveRecordFromFile(const FNWideString& path);
// The record at `recordPath`, wherever it lies: the record file and the
// temporary file's attributes.
void RemoveObjectRecord(const FNWideString& recordPath);

}  // namespace storage
