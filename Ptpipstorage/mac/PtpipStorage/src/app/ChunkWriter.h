// Writes the chunks of a received object on a thread of its own, so that the
// next chunk is asked for while the previous one goes to disk; the last one,
// with nothing left to ask for, is written on the caller's thread. Chunks are
// written one at a time in order.
//
// A chunk written with `sync` is synced before the next one is written, and
// the file is then marked synced that far (WriteSyncedMark): a later session
// in another boot of the machine resumes from the mark, so a power cut takes
// back at most what was written since the last sync; in the same boot it
// resumes from the file's size, as a killed process loses nothing. A small object is written without a sync
// per chunk and synced once as a whole (SyncInBackground, then Finish): its caller does not let a later
// session resume such a file before it is synced.
#pragma once

#include "PTPBuffer.h"
#include "orvel/mutex.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace storage {

// Marks the open file durable up to `syncedUpTo` in this boot of the machine
// (attribute `user.orvel.synced`); false when the file system keeps no such
// attribute (its writer then syncs every chunk).
bool WriteSyncedMark(int fd, uint64_t syncedUpTo);
// Where receiving into the open file of `size` bytes resumes: its size, but
// after a restart of the machine no further than its synced mark (the file
// is cut back to it). The mark goes with RemoveSyncedMark.
uint64_t ResumePoint(int fd, uint64_t size);
void RemoveSyncedMark(int fd);

class FNChunkWriter {
public:
    FNChunkWriter();
    ~FNChunkWriter();
    FNChunkWriter(const FNChunkWriter&) = delete;
    FNChunkWriter& operator=(const FNChunkWriter&) = delete;

    // Waits until the chunk before is written (and synced, when it was to
    // be), then hands this one to the thread and gives back a buffer for the
    // next. False, and nothing handed over, when writing an earlier chunk of
    // this file failed. `fd` stays open until Finish.
    bool Write(int fd, std::unique_ptr<PTPBuffer>& chunk, uint64_t offset, bool sync = true);
    // Write for an object's last chunk: nothing is asked for while it is
    // written, so it is written on the calling thread once the chunk before
    // is, without a hand-over to the thread and back. False, and nothing
    // written, when writing an earlier chunk of this file failed.
    bool WriteLast(int fd, const PTPBuffer& chunk, uint64_t offset, bool sync = true);
    // Has the thread sync whatever of the file is not synced yet, while the
    // caller goes on; Finish waits for it.
    void SyncInBackground();
    // Has the thread run `task` before the next chunk (the object's record
    // written meanwhile); Finish waits for it too.
    void RunInBackground(std::function<void()> task);
    // Waits until every chunk handed over is written and synced (syncing what
    // was written without); true when all were. Ready for the next file.
    bool Finish();
    // Finish for a file whose record is an attribute of its own (`fd`, which
    // the writer may have written none of): once every chunk is written out,
    // `recordOnFile` sets the record, and the file's one sync is an fsync,
    // which makes the record durable with the data. False from it leaves the
    // file synced as by Finish.
    bool Finish(int fd, const std::function<bool()>& recordOnFile);

private:
    void Work();
    // Writes one chunk at its offset, syncing it (and marking the file synced
    // that far) or starting its writeback; true when written.
    static bool WriteChunk(int fd, const PTPBuffer& chunk, uint64_t offset, bool sync);
    // Notes how a chunk's write went, with m_mutex held.
    void Written(bool written, bool synced) ORVEL_REQUIRES(m_mutex);

    orvel::Mutex m_mutex;
    std::condition_variable m_changed;
    std::unique_ptr<PTPBuffer> m_pending ORVEL_GUARDED_BY(m_mutex);  // the chunk being written, if any
    std::unique_ptr<PTPBuffer> m_spare ORVEL_GUARDED_BY(m_mutex);    // a written chunk's buffer, for reuse
    int m_fd ORVEL_GUARDED_BY(m_mutex) = -1;
    uint64_t m_offset ORVEL_GUARDED_BY(m_mutex) = 0;
    bool m_syncPending ORVEL_GUARDED_BY(m_mutex) = false;  // the chunk being written is synced after it
    bool m_unsynced ORVEL_GUARDED_BY(m_mutex) = false;     // chunks of this file were written without a sync
    bool m_syncRequested ORVEL_GUARDED_BY(m_mutex) = false;
    std::function<void()> m_task ORVEL_GUARDED_BY(m_mutex);  // to run before the next chunk
    bool m_failed ORVEL_GUARDED_BY(m_mutex) = false;
    bool m_quit ORVEL_GUARDED_BY(m_mutex) = false;
    std::thread m_thread;
};

}  // namespace storage
