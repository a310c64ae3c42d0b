/*
 * Passes a file's chunks to one worker thread through a single slot, m_pending, with m_mutex
 * guarding the shared state and m_changed waking both sides. The slot stays full until its chunk
 * has been written, so an empty slot tells the caller that the chunk before is done. A failed
 * write is remembered in m_failed and blocks later chunks until Finish reports and clears it, so
 * each file needs its Finish before the next one starts. The free functions keep the synced length
 * and the boot id in a file attribute, from which ResumePoint decides how much of a partial file
 * to believe.
 */
#include "ChunkWriter.h"

#include "orvel/positioned_io.h"
#include "orvel/small_file.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>

namespace storage {

namespace {

constexpr char kSyncedMark[] = "user.orvel.synced";
constexpr size_t kBootIdSize = 36;

// This boot of the machine; empty when the kernel does not say.
std::string BootId() {
    // Read once per process, as the id cannot change while the process lives; an empty result is
    // kept as well.
    static const std::string id = [] {
        std::string text = orvel::readSmallFile("/proc/sys/kernel/random/boot_id", 64).value_or("");
        return text.size() >= kBootIdSize ? text.substr(0, kBootIdSize) : std::string();
    }();
    return id;
}

}  // namespace

bool WriteSyncedMark(int fd, uint64_t syncedUpTo) {
    const std::string boot = BootId();
    if (boot.empty()) return false;
    const std::string mark = std::to_string(syncedUpTo) + " " + boot;
    return ::fsetxattr(fd, kSyncedMark, mark.data(), mark.size(), 0) == 0;
}

uint64_t ResumePoint(int fd, uint64_t size) {
    // Room for the longest mark: 20 digits, a space and the 36 characters of the id make 57 bytes.
    char mark[80];
    const ssize_t length = ::fgetxattr(fd, kSyncedMark, mark, sizeof mark);
    // A file without a readable mark is taken at its full size.
    if (length <= 0) return size;
    const std::string text(mark, size_t(length));
    const size_t space = text.find(' ');
    uint64_t synced = 0;
    // Without a space the range is empty and the parse fails; digits followed by anything but the
    // space, as in "12x", are refused below.
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + (space == std::string::npos ? 0 : space), synced);
    // If the current boot is unknown, the mark is treated as one from another boot.
    const std::string boot = BootId();
    // A mark that does not hold together vouches for nothing.
    if (space == std::string::npos || error != std::errc() || end != text.data() + space)
        synced = 0;
    else if (!boot.empty() && text.compare(space + 1, std::string::npos, boot) == 0)
        return size;
    // Never cut upwards, which would fill the gap with zeros. With size 5000, a mark of 3000 from
    // another boot cuts the file to 3000, while one of 6000 leaves it at 5000.
    if (synced >= size) return size;
    // If the cut fails, the unsynced tail is still there, so receiving starts over from 0.
    return ::ftruncate(fd, off_t(synced)) == 0 ? synced : 0;
}

void RemoveSyncedMark(int fd) { ::fremovexattr(fd, kSyncedMark); }

// m_thread is the last member declared, so the mutex and flags exist before Work first uses them.
FNChunkWriter::FNChunkWriter() : m_thread([this] { Work(); }) {}

// Work looks at its other jobs before it returns, so whatever was already handed over is still
// carried out before the join ends.
FNChunkWriter::~FNChunkWriter() {
    {
        orvel::MutexLock guard(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

bool FNChunkWriter::Write(int fd, std::unique_ptr<PTPBuffer>& chunk, uint64_t offset, bool sync) {
    orvel::MutexLock guard(m_mutex);
    m_changed.wait(guard.native(), [this]() ORVEL_REQUIRES(m_mutex) { return !m_pending; });
    if (m_failed) return false;
    m_fd = fd;
    m_offset = offset;
    m_syncPending = sync;
    m_pending = std::move(chunk);
    // The caller's pointer was emptied by the move and must not stay null; a reused buffer still
    // holds the bytes of an earlier chunk.
    chunk = m_spare ? std::move(m_spare) : std::make_unique<PTPBuffer>();
    guard.unlock();
    m_changed.notify_all();
    return true;
}

bool FNChunkWriter::WriteLast(int fd, const PTPBuffer& chunk, uint64_t offset, bool sync) {
    orvel::MutexLock guard(m_mutex);
    m_changed.wait(guard.native(), [this]() ORVEL_REQUIRES(m_mutex) { return !m_pending; });
    if (m_failed) return false;
    m_fd = fd;
    guard.unlock();
    const bool written = WriteChunk(fd, chunk, offset, sync);
    guard.lock();
    Written(written, sync);
    // True only says that the write was attempted; its own failure is kept in m_failed and comes
    // out of Finish.
    return true;
}

bool FNChunkWriter::WriteChunk(int fd, const PTPBuffer& chunk, uint64_t offset, bool sync) {
    bool written = orvel::writeAllAt(fd, offset, chunk.GetData(), chunk.GetSize());
    if (written && sync) {
        written = ::fdatasync(fd) == 0;
        // Only after a successful sync, or the mark would vouch for bytes not on disk. A chunk of
        // 1024 bytes at offset 4096 sets it to 5120.
        if (written) WriteSyncedMark(fd, offset + chunk.GetSize());
    } else if (written) {
        // Starts the chunk on its way to disk, so that the one sync at
        // the end has little left to wait for.
        ::sync_file_range(fd, off_t(offset), off_t(chunk.GetSize()), SYNC_FILE_RANGE_WRITE);
    }
    return written;
}

void FNChunkWriter::Written(bool written, bool synced) {
    if (!written) m_failed = true;
    if (!synced) m_unsynced = true;
}

void FNChunkWriter::SyncInBackground() {
    {
        orvel::MutexLock guard(m_mutex);
        m_syncRequested = true;
    }
    m_changed.notify_all();
}

void FNChunkWriter::RunInBackground(std::function<void()> task) {
    {
        orvel::MutexLock guard(m_mutex);
        // There is one task slot, and it is emptied only after the task has run; a task that
        // called this itself would wait for its own end.
        m_changed.wait(guard.native(), [this]() ORVEL_REQUIRES(m_mutex) { return !m_task; });
        m_task = std::move(task);
    }
    m_changed.notify_all();
}

bool FNChunkWriter::Finish() { return Finish(-1, {}); }

bool FNChunkWriter::Finish(int fd, const std::function<bool()>& recordOnFile) {
    orvel::MutexLock guard(m_mutex);
    m_changed.wait(guard.native(),
                   [this]() ORVEL_REQUIRES(m_mutex) { return !m_pending && !m_syncRequested && !m_task; });
    // Without a descriptor of its own, Finish syncs the file last given to Write or WriteLast.
    if (fd < 0) fd = m_fd;
    bool recorded = false;
    if (recordOnFile && !m_failed) {
        // The data is written out before the record that vouches for it is set: a file system that
        // orders nothing could otherwise write the record first. The sync then flushes both.
        if (m_unsynced)
            ::sync_file_range(
                fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        recorded = recordOnFile();
    }
    // fdatasync may leave out an attribute, so a new record needs fsync. With nothing unsynced and
    // nothing recorded, no sync is made.
    if ((m_unsynced || recorded) && !m_failed && (recorded ? ::fsync(fd) : ::fdatasync(fd)) != 0)
        m_failed = true;
    bool written = !m_failed;
    m_failed = false;
    m_unsynced = false;
    return written;
}

void FNChunkWriter::Work() {
    orvel::MutexLock guard(m_mutex);
    for (;;) {
        m_changed.wait(guard.native(), [this]() ORVEL_REQUIRES(m_mutex) {
            return m_quit || m_pending || m_syncRequested || m_task;
        });
        const int fd = m_fd;
        if (m_task) {
            // Copied, not moved: m_task has to stay set while the task runs, since Finish and
            // RunInBackground take an empty one to mean it is done.
            std::function<void()> task = m_task;
            guard.unlock();
            task();
            guard.lock();
            m_task = nullptr;
        } else if (m_pending) {
            // Stays valid without the lock, because callers leave m_pending alone until it is
            // empty.
            PTPBuffer& chunk = *m_pending;
            const uint64_t offset = m_offset;
            const bool sync = m_syncPending;
            guard.unlock();
            const bool written = WriteChunk(fd, chunk, offset, sync);
            guard.lock();
            Written(written, sync);
            m_spare = std::move(m_pending);
        } else if (m_syncRequested) {
            // After a failure the sync is pointless, as Finish will report the file as failed
            // anyway.
            const bool sync = m_unsynced && !m_failed;
            guard.unlock();
            const bool synced = !sync || ::fdatasync(fd) == 0;
            guard.lock();
            if (!synced) m_failed = true;
            if (sync) m_unsynced = false;
            m_syncRequested = false;
        } else {
            return;
        }
        m_changed.notify_all();
    }
}

}  // namespace storage
