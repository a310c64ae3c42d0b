// Writes the chunks of a received object and syncs each, on a thread of its
// own, so that the next chunk is asked for while the previous one goes to
// disk. Chunks are written one at a time in order: a chunk is written only
// once the one before it is synced, so the file's size (where a later session
// resumes) passes at most the one chunk being synced, as when the session
// thread wrote it itself.
#pragma once

#include "Ptpipstorage/PTPBuffer.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class FNChunkWriter {
public:
    FNChunkWriter();
    ~FNChunkWriter();
    FNChunkWriter(const FNChunkWriter&) = delete;
    FNChunkWriter& operator=(const FNChunkWriter&) = delete;

    // Waits until the chunk before is written and synced, then hands this one
    // to the thread and gives back a buffer for the next. False, and nothing
    // handed over, when writing an earlier chunk of this file failed.
    bool Write(int fd, std::unique_ptr<PTPBuffer>& chunk, uint64_t offset);
    // Waits until every chunk handed over is written and synced; true when
    // all were. Ready for the next file afterwards.
    bool Finish();

private:
    void Work();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::unique_ptr<PTPBuffer> m_pending;  // the chunk being written, if any
    std::unique_ptr<PTPBuffer> m_spare;    // a written chunk's buffer, for reuse
    int m_fd = -1;
    uint64_t m_offset = 0;
    bool m_failed = false;
    bool m_quit = false;
    std::thread m_thread;
};
